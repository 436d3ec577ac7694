#include "maildriver/mailfile/info_block.h"

#include "base/text.h"

namespace ql::mail {

std::string fieldText(std::string_view value) {
  std::string out(value);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

void InfoBlock::add(std::string_view key, std::string_view value) {
  text_ += key;
  text_ += '=';
  text_ += value;
  text_ += "\r\n";
}

void InfoBlock::addAttachment(const AttachmentLines& a) {
  const std::string file = fieldText(a.fileName);
  const std::string shortName = fieldText(a.shortName);
  const std::string requested = fieldText(a.requestedName);
  const std::string description = fieldText(a.description);
  const std::string contentId = fieldText(a.contentId);
  add("Attach", shortName + "\t" + description + "\t" + file + "\t" + requested);
  add("AttachEx", requested + "," + shortName + "," + file + ",");
  add("Attach32", file + "\t" + requested + "\t" + description + "\t" + (a.embeddedMail ? "1" : "0") + "\t" + contentId);
}

void InfoBlock::setCrypt(std::string_view account) {
  std::string line = "Crypt=" + fieldText(account) + "\r\n";
  // A line that begins with CR LF and "Crypt": the block is framed by a CR LF in front.
  std::string framed = ql::toLowerAnsi("\r\n" + text_);
  auto at = framed.find("\r\ncrypt");
  if (at == std::string::npos) {
    text_ += line;
    return;
  }
  auto end = text_.find("\r\n", at);
  text_.replace(at, (end == std::string::npos ? text_.size() : end + 2) - at, line);
}

}  // namespace ql::mail
