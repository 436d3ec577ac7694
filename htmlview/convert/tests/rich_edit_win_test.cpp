// The converter's RTF read by Windows' rich edit control: the words of the HTML's visible text
// in order for every HTML part of the sample corpora, and what a few tricky texts show exactly.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "htmlview/convert/convert_files.h"
#include "htmlview/convert/html_to_rtf.h"
#include "win/message_window_win.h"
#include "win/rich_text_view_win.h"

namespace {

class Parent : public ql::win::MessageWindow {
 public:
  Parent() { create("QlRtfTest", "RTF", WS_OVERLAPPEDWINDOW, 0, 600, 400); }
};

std::string withoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ' && c != '\xA0') out += c;
  return out;
}

std::string shownText(const std::string& rtf) {
  Parent parent;
  ql::win::RichTextView view;
  if (!view.create(parent.hwnd(), 10, RECT{0, 0, 580, 380})) return "(no control)";
  if (!view.setRtf(rtf)) return "(RTF not taken)";
  return view.text();
}

TEST(RichEditReadsConvertedRtf, TrickyTextsShowAsWritten) {
  struct Case {
    const char* html;
    const char* shown;  // code page 1252
  };
  const std::vector<Case> cases = {
      {"Tom & Jerry; hallo", "Tom & Jerry; hallo"},
      {"a\\b{c}<b>}{\\par</b>x", "a\\b{c}}{\\parx"},
      {"Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC 10", "Gr\xFC\xDF\x65 \x80 10"},
      {"x&amp;y caf&#233; &#x41;&lt;&gt;&euro;", "x&y caf\xE9 A<>\x80"},
      {"&hearts; \xE6\x97\xA5", "? ?"},
      {"eins\r\nzwei", "eins zwei"},
      {"<font size=\"12pt\" color=\"#GG0000\">a</font>b", "ab"},
      {"<a href=\"http://x/\">Link</a>", "Link (http://x/)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    std::string text = shownText(ql::htmlview::HtmlToRtf().convertToString(c.html));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    EXPECT_EQ(text, c.shown);
  }
}

TEST(RichEditReadsConvertedRtf, PicturesAreTakenAndTextGoesOn) {
  ql::testing::TempDir dir;
  std::ifstream png(std::string(QL_PICTURE_FIXTURES) + "/pixels.png", std::ios::binary);
  std::stringstream bytes;
  bytes << png.rdbuf();
  dir.write("p.png", bytes.str());
  std::string html = dir.write("m.html", "vorher<img src=\"p.png\">nachher");
  ASSERT_TRUE(ql::htmlview::convertHtmlFileToRtf(html, dir.file("m.rtf")));
  std::string rtf = ql::testing::readFile(dir.file("m.rtf"));
  ASSERT_NE(rtf.find("\\pict"), std::string::npos);
  std::string text = shownText(rtf);
  EXPECT_EQ(text.find("vorher"), 0u) << text;
  EXPECT_NE(text.find("nachher"), std::string::npos) << text;
}

TEST(RichEditReadsConvertedRtf, CorpusWordsInOrder) {
  const std::string folder = QL_RICH_EDIT_PARTS;
  int checked = 0;
  for (int n = 0;; ++n) {
    char base[16];
    std::snprintf(base, sizeof base, "/%03d", n);
    std::ifstream words(folder + base + ".words", std::ios::binary);
    if (!words) break;
    std::string source;
    std::getline(words, source);
    SCOPED_TRACE(source);
    ql::testing::TempDir dir;
    ASSERT_TRUE(ql::htmlview::convertHtmlFileToRtf(folder + base + ".html", dir.file("m.rtf")));
    std::string text = withoutBlanks(shownText(ql::testing::readFile(dir.file("m.rtf"))));
    std::size_t at = 0;
    std::string word;
    while (std::getline(words, word)) {
      if (word.empty()) continue;
      std::size_t found = text.find(word, at);
      if (found == std::string::npos) {
        ADD_FAILURE() << "word \"" << word << "\" missing; the text goes on with \""
                      << text.substr(at, 80) << "\"";
        break;
      }
      at = found + word.size();
    }
    ++checked;
  }
  EXPECT_GT(checked, 30) << "the parts were not prepared in " << folder;
}

}  // namespace
