#include "checker/check_rules.h"

#include "checker/pingla_texts.h"

namespace ql::checker {

CheckDecision decideCheck(CheckOrigin origin, const PinglaSettings& s, const CheckSituation& now,
                          const std::function<bool()>& askYes) {
  const bool automatic = origin == CheckOrigin::Automatic;
  CheckDecision d;
  if (now.checkRunning) {
    if (automatic) {
      d.restart = Restart::Full;
    } else {
      d.message = kAlreadyChecking;
      d.internal = true;
    }
    return d;
  }
  // A check that does not start: the countdown goes on for automatic checks, and for the
  // user's own when he wants it reset every time.
  const Restart skipped = automatic || s.checkResetUserCountdown ? Restart::Full : Restart::None;
  if (automatic && s.checkAsk) {
    d.asked = true;
    if (!askYes()) {
      d.restart = skipped;
      return d;
    }
  }
  if (automatic && s.checkNotWithQuillo && now.mainRuns) {
    d.restart = skipped;
    return d;
  }
  if (now.receivingOrSending) {
    if (!automatic) d.message = kBusyWithQuillo;
    d.restart = skipped;
    return d;
  }
  if (automatic && s.checkOnlyWithDUN && !now.dialUpActive) {
    d.restart = Restart::DialUpRetry;
    return d;
  }
  d.start = true;
  return d;
}

bool restartsAfterCheck(CheckOrigin origin, const PinglaSettings& s) {
  return origin == CheckOrigin::Automatic || s.checkResetUserCountdown != 0;
}

int askModeOf(int newMailLoad) { return newMailLoad == 1 || newMailLoad == 2 ? newMailLoad : 0; }

std::string chkParameterString(const ChkStart& c) {
  std::string accounts;
  for (const auto& a : c.accounts) accounts += (accounts.empty() ? "" : ",") + a;
  std::string p = "Check=" + accounts + ";ProgDir=" + c.progDir + ";UserDir=" + c.userDir + ";TempDir=" + c.tempDir +
                  ";MsgCount=" + std::to_string(c.checkerWindow) + "," + std::to_string(c.askMode) +
                  ";SocketStart=" + c.socketStart + ";";
  if (c.unattended) p += "LogFile=" + c.userDir + std::string(kLogFileName) + ";Silent=1;";
  return p;
}

std::string quotedArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t") == std::string_view::npos) return std::string(arg);
  return "\"" + std::string(arg) + "\"";
}

std::string commandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quotedArgument(program);
  for (const auto& a : args) line += " " + quotedArgument(a);
  return line;
}

}  // namespace ql::checker
