/*
 * Reads the send module's start contract: the parameter file comes from the command line by the
 * shared prefix lookup, and its text yields three folders, an integer ActHwnd and SocketStart.
 */
#include "send/snd_start_contract.h"

#include "base/params.h"
#include "base/text.h"
#include "frame/command_line.h"

namespace ql::send {

std::optional<std::string> parseSndCommandLine(std::string_view args) { return frame::paramFileOf(args, kSndPrefix); }

SndParams parseSndParams(std::string_view params) {
  SndParams p;
  p.progDir = withBackslash(paramValue(params, "ProgDir="));
  p.userDir = withBackslash(paramValue(params, "UserDir="));
  p.sendDir = withBackslash(paramValue(params, "SendDir="));
  p.actHwnd = leadingInt(paramValue(params, "ActHwnd="));
  // SocketStart is kept as raw text, unlike the folders and ActHwnd.
  p.socketStart = paramValue(params, "SocketStart=");
  return p;
}

}  // namespace ql::send
