#pragma once
// Whether a check starts, and how qlchk32 is started for it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/pingla_settings.h"

namespace ql::checker {

enum class CheckOrigin { Automatic, User };

// What the checker sees around it when a check is due.
struct CheckSituation {
  bool checkRunning = false;        // its own check has not ended yet
  bool mainRuns = false;            // a window carries "quillo_wndprop_main"
  bool receivingOrSending = false;  // a window carries "quillo_wndprop_check" or "quillo_wndprop_send"
  bool dialUpActive = false;        // an active dial-up connection
};

enum class Restart { None, Full, DialUpRetry };
inline constexpr int kDialUpRetrySeconds = 5;

struct CheckDecision {
  bool start = false;
  bool asked = false;               // "Soll nach neuen Mails geschaut werden?" was asked
  int message = 0;                  // text to show (0: none)
  bool internal = false;            // the text follows "Interner Fehler: "
  Restart restart = Restart::None;  // for a check that does not start
};

// The rules in their order; `askYes` puts the question to the user (automatic checks with
// "CheckAsk" only).
CheckDecision decideCheck(CheckOrigin origin, const PinglaSettings& s, const CheckSituation& now,
                          const std::function<bool()>& askYes);

// Whether the countdown restarts when a started check ends.
bool restartsAfterCheck(CheckOrigin origin, const PinglaSettings& s);

// The ask mode qlchk32 gets: "NewMailLoad" 1 or 2, anything else 0.
int askModeOf(int newMailLoad);

struct ChkStart {
  std::vector<std::string> accounts;
  std::string progDir, userDir, tempDir;
  std::uintptr_t checkerWindow = 0;
  int askMode = 0;
  std::string socketStart;
  bool unattended = false;  // "LogFile=" UserDir & "pingla.clg" and "Silent=1"
};
// The parameter string for qlchk32's counting receive run.
std::string chkParameterString(const ChkStart& c);

// An argument of a command line, quoted when it holds a blank, a tab or nothing, so that a
// path cannot split into other arguments or name another program.
std::string quotedArgument(std::string_view arg);
// A program and its arguments, each quoted as needed.
std::string commandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace ql::checker
