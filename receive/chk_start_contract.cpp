/*
 * Turns qlchk32's command line into a start form and its parameter text into a ChkParams. The
 * command line is tried for the Shell prefix, then the plug-in prefix, and anything else is a
 * stand-alone start. The form then picks the parser: key=value text for Shell and stand-alone
 * starts, semicolon-separated positional fields for the plug-in start.
 */
#include "receive/chk_start_contract.h"

#include "base/params.h"
#include "base/text.h"
#include "frame/command_line.h"

namespace ql::receive {

ChkCommandLine parseChkCommandLine(std::string_view args) {
  if (auto path = frame::paramFileOf(args, kChkPrefix)) return {ChkStartForm::Shell, *path};
  if (auto path = frame::paramFileOf(args, kChkPluginPrefix)) return {ChkStartForm::Plugin, *path};
  // A command line without either prefix is a stand-alone start with no parameter file.
  return {ChkStartForm::StandAlone, {}};
}

ChkParams parseChkParams(std::string_view params, ChkStartForm form) {
  ChkParams p;
  p.check = paramValue(params, "Check=");
  // Returns early, so neither MsgCount= nor Modus= can change the stand-alone mode.
  if (form == ChkStartForm::StandAlone) {
    p.mode = ChkRunMode::StandAloneMailboxManager;
    return p;
  }
  p.actHwnd = leadingInt(paramValue(params, "ActHwnd="));
  p.progDir = withBackslash(paramValue(params, "ProgDir="));
  p.userDir = withBackslash(paramValue(params, "UserDir="));
  p.tempDir = withBackslash(paramValue(params, "TempDir="));
  p.debugDir = withBackslash(paramValue(params, "DebugDir="));
  p.socketStart = paramValue(params, "SocketStart=");
  p.logFile = paramValue(params, "LogFile=");
  p.silent = static_cast<int>(leadingInt(paramValue(params, "Silent=")));
  // Matched case-insensitively and only together with its trailing ';'.
  p.freeOnly = toLowerAnsi(params).find("/free;") != std::string::npos;

  auto msgCount = paramValue(params, "MsgCount=");
  // MsgCount= wins over Modus=: "MsgCount=4242,2" gives window 4242, ask mode 2 and a counting
  // receive. With neither key the mode stays Receive.
  if (!msgCount.empty()) {
    auto comma = msgCount.find(',');
    p.msgCountHwnd = leadingInt(msgCount.substr(0, comma));
    if (comma != std::string::npos) p.msgCountAskMode = static_cast<int>(leadingInt(msgCount.substr(comma + 1)));
    p.mode = ChkRunMode::CountingReceive;
  } else if (leadingInt(paramValue(params, "Modus=")) == 1) {
    p.mode = ChkRunMode::MailboxManager;
  }
  return p;
}

ChkParams parseChkPluginParams(std::string_view fields) {
  ChkParams p;
  p.mode = ChkRunMode::PluginMailboxManager;
  auto parts = split(fields, ';');
  // Missing trailing fields read as empty strings, and start-up rejects empty directories.
  auto field = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  // Fields are not passed through withBackslash as the Shell keys are.
  p.progDir = field(0);
  p.userDir = field(1);
  p.tempDir = field(2);
  p.socketStart = field(3);
  return p;
}

}  // namespace ql::receive
