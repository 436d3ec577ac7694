#include "maildriver/mailfile/header_block.h"

#include <array>

#include "base/text.h"
#include "maildriver/mailfile/info_block.h"

namespace ql::mail {
namespace {

int groupOf(std::string_view line, int previous) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return previous;
  std::string name = ql::toLowerAnsi(ql::trim(line.substr(0, colon)));
  for (std::string_view n : {"content-type", "content-transfer-encoding", "content-description",
                             "content-disposition", "mime-version"})
    if (name == n) return 1;
  if (name.rfind("x-", 0) == 0) return 2;
  for (std::string_view n : {"subject", "from", "to", "date", "reply-to"})
    if (name == n) return 3;
  return 0;
}

}  // namespace

std::string buildHeaderBlock(std::string_view text) {
  std::array<std::string, 4> groups;
  int group = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find("\r\n", from);
    if (end == std::string_view::npos) end = text.size();
    // Blanked before it is grouped: "Subject\0:" is a Subject line.
    const std::string line = fieldText(text.substr(from, end - from));
    from = end + 2;
    group = groupOf(line, group);
    groups[static_cast<std::size_t>(group)] += line;
    groups[static_cast<std::size_t>(group)] += "\r\n";
  }
  return groups[0] + groups[1] + groups[2] + groups[3];
}

void setHeaderLine(std::string& block, std::string_view name, std::string_view line) {
  std::string lower = ql::toLowerAnsi(block);
  std::string wanted = ql::toLowerAnsi(name);
  std::size_t from = 0;
  while (from < block.size()) {
    std::size_t end = block.find("\r\n", from);
    if (end == std::string::npos) end = block.size();
    auto colon = lower.find(':', from);
    if (colon != std::string::npos && colon < end && ql::trim(std::string_view(lower).substr(from, colon - from)) == wanted) {
      block.replace(from, end - from, line);
      return;
    }
    from = end + 2;
  }
  block += line;
  block += "\r\n";
}

}  // namespace ql::mail
