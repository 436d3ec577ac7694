/*
 * Converts between the protocol's text forms and its structs: the semicolon-separated start line,
 * the CR LF separated requests and replies, and the TAB-separated decrypt summary. Each parser
 * cuts its input at the first NUL and reads absent lines as empty or 0. Each maker writes the
 * fields in the order its parser reads them.
 */
#include "qlpgp/plugin_protocol.h"

#include <vector>

#include "base/text.h"
#include "frame/copydata.h"

namespace ql::qlpgp {

namespace {

// Splits on CR LF and keeps a last piece without CR LF only when it is non-empty. So a CR LF CR LF
// b gives a, empty, b, while a CR LF b CR LF gives just a and b.
std::vector<std::string> lines(std::string_view text) {
  std::string t(text.substr(0, text.find('\0')));
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= t.size()) {
    std::size_t next = t.find("\r\n", at);
    if (next == std::string::npos) {
      if (at < t.size()) out.push_back(t.substr(at));
      break;
    }
    out.push_back(t.substr(at, next - at));
    at = next + 2;
  }
  return out;
}

// Returns one shared empty string for an index past the end, so callers need no bounds checks on
// short input.
const std::string& field(const std::vector<std::string>& f, std::size_t i) {
  static const std::string empty;
  return i < f.size() ? f[i] : empty;
}

long long number(const std::string& s) { return leadingInt(s); }

}  // namespace

StartLine parseStartLine(std::string_view commandLine) {
  std::vector<std::string> f = split(commandLine, ';');
  StartLine s;
  s.mainWindow = static_cast<std::uintptr_t>(number(field(f, 0)));
  s.messageNumber = static_cast<unsigned>(number(field(f, 1)));
  // the directory may itself hold ";": everything after the second field
  std::string dir;
  for (std::size_t i = 2; i < f.size(); ++i) dir += (i > 2 ? ";" : "") + f[i];
  dir = toLowerAnsi(dir);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  s.userDir = dir;
  return s;
}

// No lower-casing or backslash is added here; parseStartLine does both when reading.
std::string makeStartLine(std::uintptr_t mainWindow, unsigned messageNumber, std::string_view userDir) {
  return std::to_string(mainWindow) + ";" + std::to_string(messageNumber) + ";" + std::string(userDir);
}

ActionRequest parseActionRequest(unsigned kind, std::string_view text) {
  std::vector<std::string> f = lines(text);
  ActionRequest r;
  r.kind = kind;
  r.requestId = field(f, 0);
  r.owner = static_cast<std::uintptr_t>(number(field(f, 1)));
  switch (kind) {
    case kDecrypt:
      r.charset = field(f, 2);
      break;
    case kEncryptClipboard:
      r.mode = static_cast<int>(number(field(f, 2)));
      r.lineWidth = static_cast<int>(number(field(f, 3)));
      r.convert = number(field(f, 4)) != 0;
      r.recipients = field(f, 5);
      break;
    case kEncryptFile:
      r.mode = static_cast<int>(number(field(f, 2)));
      r.filePath = field(f, 3);
      r.dotFlag = number(field(f, 4)) != 0;
      r.lineEndFlag = number(field(f, 5)) != 0;
      r.recipientFile = field(f, 6);
      break;
    // Other kinds keep only the id and the owner.
    default:
      break;
  }
  return r;
}

std::string actionRequestText(const ActionRequest& r) {
  std::string t = r.requestId + "\r\n" + std::to_string(r.owner) + "\r\n";
  switch (r.kind) {
    case kDecrypt:
      t += r.charset + "\r\n";
      break;
    case kEncryptClipboard:
      t += std::to_string(r.mode) + "\r\n" + std::to_string(r.lineWidth) + "\r\n" + (r.convert ? "1" : "0") +
           "\r\n" + r.recipients + "\r\n";
      break;
    case kEncryptFile:
      t += std::to_string(r.mode) + "\r\n" + r.filePath + "\r\n" + (r.dotFlag ? "1" : "0") + "\r\n" +
           (r.lineEndFlag ? "1" : "0") + "\r\n" + r.recipientFile + "\r\n";
      break;
    default:
      break;
  }
  return t;
}

// Each of the four parts ends in CR LF, which parseReply relies on to find the first three.
std::string replyBytes(std::string_view requestId, int result, int error, std::string_view text) {
  std::string t = std::string(requestId) + "\r\n" + std::to_string(result) + "\r\n" + std::to_string(error) +
                  "\r\n" + std::string(text) + "\r\n";
  return frame::copyDataBytes(t);
}

Reply parseReply(std::string_view bytes) {
  std::string t(bytes.substr(0, bytes.find('\0')));
  Reply r;
  std::size_t at = 0;
  auto next = [&](std::string& out) {
    std::size_t e = t.find("\r\n", at);
    if (e == std::string::npos) return false;
    out = t.substr(at, e - at);
    at = e + 2;
    return true;
  };
  std::string result, error;
  // With fewer than three CR LF terminated lines, result and error stay at -1.
  if (!next(r.requestId) || !next(result) || !next(error)) return r;
  r.result = static_cast<int>(toInt(result, -1));
  r.error = static_cast<int>(toInt(error, -1));
  // the text may hold CR LF itself: everything up to the final CR LF
  std::string rest = t.substr(at);
  // Only one final CR LF is removed: a rest of x CR LF y CR LF becomes x CR LF y.
  if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "\r\n") == 0) rest.resize(rest.size() - 2);
  r.text = rest;
  return r;
}

// Every field, the last included, ends in a TAB: 2, 1, info, date give 2 TAB 1 TAB info TAB date
// TAB.
std::string decryptSummary(int msgType, int signatureState, std::string_view info, std::string_view date) {
  return std::to_string(msgType) + "\t" + std::to_string(signatureState) + "\t" + std::string(info) + "\t" +
         std::string(date) + "\t";
}

}  // namespace ql::qlpgp
