#include "transport/network_start.h"

#include "base/ansi.h"
#include "base/files.h"
#include "base/text.h"
#include "frame/codes.h"
#include "transport/account_file.h"

namespace ql::transport {

int NetworkStart::dialupType() const {
  if (kind >= 1 && kind <= 4) return 1;
  if (kind == 5) return 2;
  return 0;
}

std::string NetworkStart::orderingName() const { return belongsToConnection != 0 ? connectionName : std::string(); }

NetworkStart parseNetworkStart(std::string_view startString) {
  NetworkStart s;
  auto fields = split(startString, ':');
  auto field = [&](std::size_t i) { return i < fields.size() ? std::string_view(fields[i]) : std::string_view(); };
  s.kind = accountNumber(field(0));
  s.connectionName = std::string(field(1));
  s.belongsToConnection = accountNumber(field(2));
  s.field4 = accountNumber(field(3));
  s.field5 = accountNumber(field(4));
  return s;
}

namespace {

DialupCommand makeCommand(std::string_view progDir, const std::string (&fields)[11]) {
  DialupCommand c;
  c.program = std::string(progDir) + "QLINET32.EXE";
  c.arguments = "QLINET32\\QUILLO;";
  for (const auto& f : fields) c.arguments += f + ";";
  c.arguments += "\\EC";
  return c;
}

}  // namespace

DialupCommand dialupBringUpCommand(std::string_view progDir, std::int64_t answerWindow, const NetworkStart& start,
                                   bool silent, int msgBoxTimeoutSeconds) {
  const int type = start.dialupType();
  const int field5 = (silent && type == 2) ? 1 : start.field5;
  const std::string fields[11] = {std::string(progDir),
                                  std::to_string(answerWindow),
                                  std::to_string(type),
                                  start.connectionName,
                                  std::to_string(start.belongsToConnection),
                                  std::to_string(start.field4),
                                  std::to_string(field5),
                                  "-1",
                                  "0",
                                  "0",
                                  std::to_string(msgBoxTimeoutSeconds)};
  return makeCommand(progDir, fields);
}

DialupCommand dialupHangUpCommand(std::string_view progDir, int msgBoxTimeoutSeconds) {
  const std::string fields[11] = {std::string(progDir), "", "", "", "", "", "", "", "-1", "",
                                  std::to_string(msgBoxTimeoutSeconds)};
  return makeCommand(progDir, fields);
}

std::string hangUpMarkerPath(std::string_view progDir) { return std::string(progDir) + "hangup.inf"; }

NetworkResult networkResultForAnswer(int answerCode) {
  switch (answerCode) {
    case frame::kNetUp: return {frame::Status::Done, {}};
    case frame::kNetNotUp:
    case frame::kNetCancelled: return {frame::Status::Cancelled, {}};
    default:
      return {frame::Status::Failed, utf8ToAnsi("(Schauen Sie in der Hilfe unter 'Internetverbindung', falls dieses Problem "
                            "regelmäßig auftritt.)")};
  }
}

NetworkResult bringUpNetwork(const BringUpRequest& request, DialupHost& host) {
  const std::string_view text = request.startString.empty() ? request.moduleStartString : request.startString;
  const NetworkStart start = parseNetworkStart(text);
  if (start.dialupType() == 0) return {frame::Status::Done, {}};
  host.reportNetworkStart();
  const DialupCommand command =
      dialupBringUpCommand(request.progDir, request.answerWindow, start, request.silent, request.msgBoxTimeoutSeconds);
  std::string systemError;
  if (!host.startDialup(command, systemError)) return {frame::Status::Failed, systemError + ", " + command.commandLine()};
  return networkResultForAnswer(host.waitForDialupAnswer());
}

bool hangUpNetworkIfMarked(std::string_view progDir, int msgBoxTimeoutSeconds, DialupHost& host) {
  if (!fileExists(hangUpMarkerPath(progDir))) return false;
  std::string ignored;
  return host.startDialup(dialupHangUpCommand(progDir, msgBoxTimeoutSeconds), ignored);
}

}  // namespace ql::transport
