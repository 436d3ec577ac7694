#pragma once
// The library's texts: log messages of the exports and the German message boxes (ANSI, code
// page 1252).
#include <cstdint>
#include <string>

namespace ql::mapi {

// The exports answered with a fixed result.
enum class FixedExport { Logoff, SendDocuments, FindNext, ReadMail, SaveMail, DeleteMail, FreeBuffer, Address, Details };

struct FixedAnswer {
  std::uint32_t result;
  const char* logMessage;
};
FixedAnswer fixedAnswer(FixedExport which);

std::string logonMessage(const std::string& profile);
std::string resolvedMessage(const std::string& name);
// `call` is "MAPISendMail" or "MAPISendMailW".
std::string sendMessage(const std::string& call, const std::string& mainProgram, const std::string& script);
// Why a send failed before anything was started ("MAPISendMail - MAPI_E_ATTACHMENT_NOT_FOUND: C:\a.txt").
std::string sendFailedMessage(const std::string& call, std::uint32_t result, const std::string& detail);

// The lines written when the library is loaded.
std::string initMessage();
std::string pathMessage(const std::string& programFolder);
std::string exeMessage(const std::string& mainProgram);

// A log line: the date and time (short date, long time of the system), ": " and the message.
std::string logLine(const std::string& dateAndTime, const std::string& message);

// Message boxes when the main program cannot be started.
extern const char* const kErrorTitle;
std::string notFoundText(const std::string& mainProgram);
std::string notStartedText(const std::string& mainProgram);

// "MAPI_E_..." name of a result, for the log.
const char* resultName(std::uint32_t result);

}  // namespace ql::mapi
