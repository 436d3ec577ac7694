/*
 * Picks the answer a message box would give unattended, names it in German, and appends
 * timestamped one-line entries to a log.
 */
#include "frame/message_log.h"

#include <fstream>

#include "base/text.h"

namespace ql::frame {

int automaticAnswer(int style) {
  const int buttons = style & 0xF;
  // The higher default-button flag wins; without either flag the first button is preselected.
  const int preselected = (style & mb::kDefButton3) ? 3 : (style & mb::kDefButton2) ? 2 : 1;
  auto pick = [&](std::initializer_list<int> set) {
    auto n = static_cast<int>(set.size());
    // A preselected button beyond the count falls back to the first. Example: Yes/No with button 3
    // gives Yes.
    return *(set.begin() + (preselected <= n ? preselected - 1 : 0));
  };
  switch (buttons) {
    case mb::kOkCancel: return pick({answer::kOk, answer::kCancel});
    case mb::kAbortRetryIgnore: return pick({answer::kAbort, answer::kRetry, answer::kIgnore});
    case mb::kYesNoCancel: return pick({answer::kYes, answer::kNo, answer::kCancel});
    case mb::kYesNo: return pick({answer::kYes, answer::kNo});
    case mb::kRetryCancel: return pick({answer::kRetry, answer::kCancel});
    default: return answer::kOk;
  }
}

std::string answerWord(int a, LogDialect dialect) {
  switch (a) {
    case answer::kOk: return "OK";
    case answer::kCancel:
    // Cancel and Abort share one word, which depends on the dialect.
    case answer::kAbort: return dialect == LogDialect::Checker ? "ABBRUCH" : "ABBRECHEN";
    case answer::kRetry: return "WIEDERHOLEN";
    case answer::kIgnore: return "IGNORIEREN";
    case answer::kYes: return "JA";
    case answer::kNo: return "NEIN";
    default: return {};
  }
}

std::string logLine(const LocalTime& when, std::string_view text, std::string_view word) {
  std::string line = logTimeText(when);
  line += " - ";
  // Line breaks in the text become spaces, so each entry stays on one line.
  line += replaceAll(text, "\r\n", " ");
  line += " - ";
  line += word;
  line += "\r\n";
  return line;
}

void appendToLog(const std::string& path, std::string_view line) {
  // Binary mode keeps "\r\n" unchanged; the file is opened for each line, and a failed open writes
  // nothing.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace ql::frame
