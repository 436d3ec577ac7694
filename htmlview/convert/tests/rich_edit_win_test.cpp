// The converter's RTF read by Windows' rich edit control: the words of the HTML's visible text
// in order for every HTML part of the sample corpora, and what a few tricky texts show exactly.
#include <windows.h>
#include <richedit.h>
#include <richole.h>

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
#include "win/testing/window_testing_win.h"
#include "win/rich_text_view_win.h"

namespace {

// Top-level window that hosts the rich edit control; it is created when constructed and only lives
// as long as the one check that uses it.
class Parent : public ql::win::MessageWindow {
 public:
  Parent() { create("QlRtfTest", "RTF", WS_OVERLAPPEDWINDOW, 0, 600, 400); }
};

// Drops every byte up to and including space, plus the 0xA0 byte, so the corpus words match
// however the control breaks lines or spaces them.
std::string withoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ' && c != '\xA0') out += c;
  return out;
}

// The text the control shows for the RTF; `objects` receives the number of embedded objects
// (pictures) it holds.
std::string shownText(const std::string& rtf, long* objects = nullptr) {
  // Each call builds its own window and control, and both are destroyed on return, so no RTF
  // carries over from one case to the next.
  Parent parent;
  ql::win::RichTextView view;
  // Failures come back as text rather than as a test failure, so the EXPECT_EQ of the caller shows
  // which step went wrong.
  if (!view.create(parent.hwnd(), 10, RECT{0, 0, 580, 380})) return "(no control)";
  if (!view.setRtf(rtf)) return "(RTF not taken)";
  if (objects) {
    IRichEditOle* ole = nullptr;
    // The control hands out its OLE interface through this message; when it gives none, the count
    // is -1, which matches no expected number.
    SendMessageA(view.hwnd(), EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    *objects = ole ? ole->GetObjectCount() : -1;
    if (ole) ole->Release();
  }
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

// A picture that cannot be found must give no object and must not cut off the text that follows
// it.
TEST(RichEditReadsConvertedRtf, PicturesAreTakenAndTextGoesOn) {
  ql::testing::TempDir dir;
  // The picture is copied into the temporary folder because the converter resolves pictures
  // relative to the HTML file's folder.
  std::ifstream png(std::string(QL_PICTURE_FIXTURES) + "/pixels.png", std::ios::binary);
  std::stringstream bytes;
  bytes << png.rdbuf();
  dir.write("p.png", bytes.str());
  struct Case {
    const char* html;
    long pictures;
  };
  for (Case c : {Case{"vorher<img src=\"p.png\">nachher", 1},
                 Case{"vorher<img src=\"p.png\"><img src=\"p.png\">nachher", 2},
                 Case{"vorher<img src=\"fehlt.png\">nachher", 0}}) {
    SCOPED_TRACE(c.html);
    std::string html = dir.write("m.html", c.html);
    ASSERT_TRUE(ql::htmlview::convertHtmlFileToRtf(html, dir.file("m.rtf")));
    long objects = -1;
    std::string text = shownText(ql::testing::readFile(dir.file("m.rtf")), &objects);
    EXPECT_EQ(objects, c.pictures);
    // The text must start with "vorher", so nothing may be shown before the first word.
    EXPECT_EQ(text.find("vorher"), 0u) << text;
    EXPECT_NE(text.find("nachher"), std::string::npos) << text;
  }
}

TEST(RichEditReadsConvertedRtf, CorpusWordsInOrder) {
  const std::string folder = QL_RICH_EDIT_PARTS;
  int checked = 0;
  // Parts are numbered 000, 001, ... with no gaps; the first missing .words file ends the loop, so
  // parts 000 to 041 give checked == 42.
  for (int n = 0;; ++n) {
    char base[16];
    std::snprintf(base, sizeof base, "/%03d", n);
    std::ifstream words(folder + base + ".words", std::ios::binary);
    if (!words) break;
    std::string source;
    // The first line of a .words file names the source and is only used in the trace; the words
    // follow on the next lines.
    std::getline(words, source);
    SCOPED_TRACE(source);
    ql::testing::TempDir dir;
    ASSERT_TRUE(ql::htmlview::convertHtmlFileToRtf(folder + base + ".html", dir.file("m.rtf")));
    std::string text = withoutBlanks(shownText(ql::testing::readFile(dir.file("m.rtf"))));
    std::size_t at = 0;
    std::string word;
    while (std::getline(words, word)) {
      if (word.empty()) continue;
      // Each search starts after the previous match, so the words must appear in order; with
      // blanks removed, neighbouring words may run together.
      std::size_t found = text.find(word, at);
      if (found == std::string::npos) {
        ADD_FAILURE() << "word \"" << word << "\" missing; the text goes on with \""
                      << text.substr(at, 80) << "\"";
        // Only the first missing word is reported, because every later search would fail after it
        // as well.
        break;
      }
      at = found + word.size();
    }
    ++checked;
  }
  // Fewer than 31 parts means the corpus folder was not filled, not that the conversion is wrong.
  EXPECT_GT(checked, 30) << "the parts were not prepared in " << folder;
}

}  // namespace

namespace {

// The newsletter sample (table layout, a PNG and a JPEG as cid: pictures beside it, a web
// picture that stays out) converted and shown in the rich edit control, photographed.
TEST(RichEditReadsConvertedRtf, ScreenshotOfConvertedNewsletter) {
  const std::string mails = std::string(QL_PICTURE_FIXTURES) + "/mails/";
  long objects = -1;
  std::string text;
  {
    ql::testing::TempDir dir;
    for (const char* name : {"newsletter.html", "banner.png", "photo.jpg"})
      dir.write(name, ql::testing::readFile(mails + name));
    ASSERT_TRUE(ql::htmlview::convertHtmlFileToRtf(dir.file("newsletter.html"), dir.file("m.rtf")));
    std::string rtf = ql::testing::readFile(dir.file("m.rtf"));

    ql::win::MessageWindow window;
    window.create("QlRtfShot", "HTML als RTF", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 760, 700);
    ql::win::RichTextView view;
    RECT client;
    GetClientRect(window.hwnd(), &client);
    ASSERT_TRUE(view.create(window.hwnd(), 10, client));
    ASSERT_TRUE(view.setRtf(rtf));
    IRichEditOle* ole = nullptr;
    SendMessageA(view.hwnd(), EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    objects = ole ? ole->GetObjectCount() : -1;
    if (ole) ole->Release();
    text = view.text();
    // The window is brought to the front and its pending messages are handled so that it has
    // painted before the screenshot is taken.
    SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(window.hwnd());
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_TRUE(ql::win::testing::saveScreenshot("rtf_newsletter"));
  }
  EXPECT_EQ(objects, 2);  // banner and photo; the web picture is not fetched
  EXPECT_NE(text.find("Quillo Neuigkeiten"), std::string::npos) << text;
}

}  // namespace
