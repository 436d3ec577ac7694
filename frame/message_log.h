#pragma once
// Unattended runs write their messages to a log file with the answer a user would most likely
// have given: the button the message's style preselects.
#include <string>
#include <string_view>

#include "base/timetext.h"

namespace ql::frame {

// Message-box styles and results, with the system's values.
namespace mb {
inline constexpr int kOk = 0, kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4,
                     kRetryCancel = 5;
inline constexpr int kCritical = 16, kQuestion = 32, kExclamation = 48, kInformation = 64;
inline constexpr int kDefButton2 = 256, kDefButton3 = 512;
inline constexpr int kForeground = 0x10000;
}  // namespace mb
namespace answer {
inline constexpr int kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7;
}

int automaticAnswer(int style);

// Whose words the log uses: the tray checker writes "ABBRUCH" where the others write "ABBRECHEN".
enum class LogDialect { Receive, Checker };
std::string answerWord(int answer, LogDialect dialect);

// "dd.mm.yyyy hh:mm:ss - text - WORD" and CR LF; line breaks of the text become blanks.
std::string logLine(const LocalTime& when, std::string_view text, std::string_view word);

// Appends to the log, creating it; a log that cannot be written gets nothing.
void appendToLog(const std::string& path, std::string_view line);

}  // namespace ql::frame
