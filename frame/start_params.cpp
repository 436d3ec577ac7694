#include "frame/start_params.h"

#include "base/params.h"
#include "base/text.h"

namespace ql::frame {

ChkParams parseChkParams(std::string_view params, ChkStartForm form) {
  ChkParams p;
  p.check = paramValue(params, "Check=");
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
  p.freeOnly = toLowerAnsi(params).find("/free;") != std::string::npos;

  auto msgCount = paramValue(params, "MsgCount=");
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
  auto field = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  p.progDir = field(0);
  p.userDir = field(1);
  p.tempDir = field(2);
  p.socketStart = field(3);
  return p;
}

SndParams parseSndParams(std::string_view params) {
  SndParams p;
  p.progDir = withBackslash(paramValue(params, "ProgDir="));
  p.userDir = withBackslash(paramValue(params, "UserDir="));
  p.sendDir = withBackslash(paramValue(params, "SendDir="));
  p.actHwnd = leadingInt(paramValue(params, "ActHwnd="));
  p.socketStart = paramValue(params, "SocketStart=");
  return p;
}

int msgBoxTimeoutMs(std::string_view value) {
  auto seconds = leadingInt(value);
  return seconds >= 1 && seconds <= 99 ? static_cast<int>(seconds) * 1000 : 0;
}

bool parseUserLogin(std::string_view commandLine, UserLogin& out) {
  constexpr std::string_view key = "USERLOGIN=";
  auto at = toUpperAnsi(commandLine).find(key);
  if (at == std::string::npos) return false;
  auto from = at + key.size();
  auto end = commandLine.find(';', from);
  if (end == std::string_view::npos) return false;
  auto value = commandLine.substr(from, end - from);
  auto comma = value.find(',');
  out.name = std::string(value.substr(0, comma));
  out.password = comma == std::string_view::npos ? std::string() : std::string(value.substr(comma + 1));
  return true;
}

}  // namespace ql::frame
