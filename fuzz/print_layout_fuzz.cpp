// Fuzzes what the print module reads from a mail and a profile: the input is a profile text and
// an HTML body, apart at the first NUL. The profile must read back as written; the walked body,
// laid out on the profile's page, must stay on the page.
// fuzz-also: frame/message_table.cpp maildriver/mailfile/header_block.cpp maildriver/mailfile/info_block.cpp maildriver/mailfile/mail_file.cpp maildriver/mailfile/mail_file_reader.cpp
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "print/html_walk.h"
#include "print/mail_document.h"
#include "print/page_layout.h"
#include "print/print_profile.h"

namespace {

class Measure final : public ql::print::TextMeasure {
 public:
  int lineHeight(const ql::print::FontSpec&) const override { return 200; }
  int textWidth(std::string_view text, const ql::print::FontSpec&) const override {
    return static_cast<int>(text.size()) * 100;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t nul = bytes.find('\0');
  std::string_view profileText = bytes.substr(0, nul);
  std::string_view html = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);

  using namespace ql::print;
  PrintProfile p = parseProfile(profileText);
  std::string written = ql::print::profileText(p);
  if (!(parseProfile(written) == p)) __builtin_trap();

  PageStyle style;
  style.page = pageWithMargins(PageGeometry{}, p);
  style.lineSpace = p.lineSpace;
  int width = style.page.width - style.page.left - style.page.right;
  PageDocument doc;
  doc.paragraphs = htmlParagraphs(html, p, width);
  for (const auto& para : doc.paragraphs)
    if (width > 0 && para.leftIndent > width / 3) __builtin_trap();
  Measure measure;
  auto pages = layoutPages(doc, style, measure);
  int bottom = style.page.height - style.page.bottom;
  for (const auto& page : pages)
    for (const auto& line : page.lines) {
      // a line that does not fit is placed only alone on its page
      if (line.y + line.height > bottom && page.lines.size() != 1) __builtin_trap();
      // a line is never lower than its runs (SUB/SUP included) and never taller than three
      if (line.height < 200 || line.height > 3 * 200) __builtin_trap();
      for (const auto& run : line.runs)
        if (run.x < style.page.left && style.page.left < style.page.width) __builtin_trap();
    }
  return 0;
}
