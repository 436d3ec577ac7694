// html_text FILE [CHARSET]: prints the text of an HTML file in reading order, UTF-8, as the
// viewer's text conversion writes it (before the conversion to the system code page). With
// --layout WIDTH it lays the document out with a fixed-width measure and prints its size; with
// --pieces WIDTH also every piece, one a line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "htmlview/engine/layout.h"
#include "htmlview/engine/parser.h"
#include "htmlview/engine/text.h"

namespace {

class FixedMeasure final : public ql::html::TextMeasure {
 public:
  int width(const ql::html::FontSpec& font, std::string_view text) override {
    int chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return chars * font.size / 2;
  }
  ql::html::FontMetrics metrics(const ql::html::FontSpec& font) override {
    return {font.size * 3 / 4, font.size - font.size * 3 / 4};
  }
};

}  // namespace

int main(int argc, char** argv) {
  int layoutWidth = 0;
  bool pieces = false;
  int arg = 1;
  if (argc > 2 && (std::strcmp(argv[1], "--layout") == 0 || std::strcmp(argv[1], "--pieces") == 0)) {
    pieces = argv[1][2] == 'p';
    layoutWidth = std::atoi(argv[2]);
    arg = 3;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: html_text [--layout WIDTH] FILE [CHARSET]\n");
    return 2;
  }
  std::ifstream in(argv[arg], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "html_text: cannot read %s\n", argv[arg]);
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  ql::html::Document doc = ql::html::parseHtmlBytes(buf.str(), arg + 1 < argc ? argv[arg + 1] : "");
  ql::html::resolveStyles(doc);
  if (layoutWidth > 0) {
    FixedMeasure measure;
    ql::html::LayoutOptions options;
    options.viewportWidth = layoutWidth;
    ql::html::Layout layout = ql::html::layoutDocument(doc, measure, options);
    std::printf("%d x %d, %zu pieces, %zu boxes, %zu links\n", layout.width, layout.height,
                layout.pieces.size(), layout.boxes.size(), layout.links.size());
    static const char* const kKinds[] = {"background", "border", "text", "marker", "image", "rule"};
    for (const auto& p : layout.pieces) {
      if (!pieces) break;
      std::printf("%-10s %5d %5d %4d %4d %06X %s%s\n", kKinds[static_cast<int>(p.kind)], p.rect.x, p.rect.y,
                  p.rect.width, p.rect.height, p.color, p.text.c_str(), p.source.empty() ? "" : (" <" + p.source + ">").c_str());
    }
    return 0;
  }
  std::string text = ql::html::documentText(doc);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
