/*
 * Checks the portable protocol functions against tables of inputs and expected results. Each test
 * feeds literal command lines, request lines or values straight into one function and compares
 * every field it returns. The table loops tag each failure with its input so the failing case can
 * be found. No window or file is touched.
 */
#include "htmlview/server/server_protocol.h"

#include <gtest/gtest.h>

namespace ql::htmlserver {
namespace {

TEST(Ql4HtmlCommand, ModesAndPaths) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    const char* input;
    const char* output;
  };
  // Each case gives the argument list as the system hands it over. A case that parses to None must
  // also leave both paths empty.
  const Case cases[] = {
      {{"HTMLVIEW;"}, Mode::View, "", ""},
      {{"HTMLVIEW;", "more"}, Mode::View, "", ""},
      {{"HTML2TEXT;C:\\tmp\\mail.htm;C:\\tmp\\mail.txt;"}, Mode::ToText, "C:\\tmp\\mail.htm", "C:\\tmp\\mail.txt"},
      {{"HTML2RTF;a.htm;b.rtf;"}, Mode::ToRtf, "a.htm", "b.rtf"},
      // split by the system at blanks, joined again with one
      {{"HTML2TEXT;C:\\My", "Mail.htm;out.txt;"}, Mode::ToText, "C:\\My Mail.htm", "out.txt"},
      {{"HTML2RTF;a.htm;b.rtf"}, Mode::None, "", ""},   // no closing ";"
      {{"HTML2RTF;a.htm;"}, Mode::None, "", ""},        // no output
      {{"HTML2RTF;a.htm"}, Mode::None, "", ""},         // no ";" after the input
      {{"HTML2TEXT;;out.txt;"}, Mode::None, "", ""},    // no input
      {{"html2text;a.htm;b.txt;"}, Mode::None, "", ""}, // the mode words are upper case
      {{"HTMLVIEW"}, Mode::None, "", ""},
      {{}, Mode::None, "", ""},
      {{"HTML2TEXT;a.htm;sub;b.txt;"}, Mode::ToText, "a.htm", "sub;b.txt"},
  };
  for (const Case& c : cases) {
    Command got = parseCommand(c.args);
    // Failures are labelled with the first argument only, which for the split-path case is not the
    // whole joined line.
    std::string joined = c.args.empty() ? "" : c.args[0];
    EXPECT_EQ(got.mode, c.mode) << joined;
    EXPECT_EQ(got.input, c.input) << joined;
    EXPECT_EQ(got.output, c.output) << joined;
  }
}

TEST(Ql4HtmlRequest, LinesEndAtNulAndAnyLineBreak) {
  // The literal holds a NUL after "D=4", so "E=5" lies within size but must not be read.
  // Subtracting one from sizeof leaves out the literal's own closing NUL.
  const char data[] = "A=1\r\nB=2\nC=3\rD=4\0E=5";
  EXPECT_EQ(requestLines(data, sizeof data - 1), (std::vector<std::string>{"A=1", "B=2", "C=3", "D=4"}));
  // cbData shorter than the text: cut there
  EXPECT_EQ(requestLines(data, 4), (std::vector<std::string>{"A=1"}));
  EXPECT_TRUE(requestLines(nullptr, 10).empty());
}

TEST(Ql4HtmlRequest, LoadFindsSourceAndPictures) {
  const std::string dir = "C:\\Quillo\\";
  // Of the two source lines the first wins and is cut at its tab. Of the five picture lines three
  // survive: the one with an empty content id and the one with an empty name are dropped, and
  // "OTHER=1" is ignored.
  LoadRequest r = parseLoadRequest(
      {"source=C:\\mail\\a.htm\tmore text", "SOURCE=C:\\mail\\b.htm", "Picture=C:\\att\t1.png\tf1.png\t<Img1@Host>",
       "PICTURE=temp\\att\\\tn\tf2.jpg\tpart2", "PICTURE=D:\tn\tf3.gif\tx", "PICTURE=C:\\att\\\tn\tf4.png\t",
       "PICTURE=C:\\att\\\t\tf5.png\tid5", "OTHER=1"},
      dir);
  EXPECT_EQ(r.source, "C:\\mail\\a.htm");
  ASSERT_EQ(r.pictures.size(), 3u);
  struct Want { const char* path; const char* id; };
  // The relative "temp\att\" is put below the test's program folder, while "D:" only gains its
  // backslash.
  const Want want[] = {{"C:\\att\\f1.png", "IMG1@HOST"},
                       {"C:\\Quillo\\temp\\att\\f2.jpg", "PART2"},
                       {"D:\\f3.gif", "X"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.pictures[i].path(), want[i].path) << i;
    EXPECT_EQ(r.pictures[i].contentId, want[i].id) << i;
  }
  // Without a SOURCE= line the source stays empty.
  EXPECT_EQ(parseLoadRequest({"PICTURE=C:\\a\tn\tf\tid"}, dir).source, "");
}

TEST(Ql4HtmlRequest, PictureIdsOfImageSources) {
  struct Case { const char* src; const char* id; };
  // Only sources naming a cid: give an id, with one trailing quote dropped. Web, file, drive and
  // UNC paths all give an empty id.
  const Case cases[] = {
      {"cid:img1@host", "IMG1@HOST"}, {"CID:Part2\"", "PART2"}, {"http://example.com/a.png", ""},
      {"file:///C:/secret.png", ""},   {"C:\\secret.png", ""},   {"\\\\server\\share\\a.png", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pictureIdOf(c.src), c.id) << c.src;
}

TEST(Ql4HtmlRequest, PrintSettingsTakeWhatParses) {
  PrintSettings d = parsePrintRequest({});
  EXPECT_EQ(d.marginLeft, 2.0);
  EXPECT_EQ(d.marginTop, 2.0);
  EXPECT_EQ(d.firstPage, 1);
  EXPECT_EQ(d.lastPage, 9999);
  // "MARGIN_TOP=1,5" and "PRINT_LAST=x3" fail to parse, so those two fields keep their defaults.
  PrintSettings p = parsePrintRequest({"MARGIN_LEFT=1.5", "MARGIN_RIGHT=3", "MARGIN_TOP=1,5", "MARGIN_BOTTOM=0.25",
                                       "PRINT_FIRST=2", "PRINT_LAST=x3"});
  EXPECT_EQ(p.marginLeft, 1.5);
  EXPECT_EQ(p.marginRight, 3.0);
  EXPECT_EQ(p.marginTop, 2.0);  // "," is no decimal point
  EXPECT_EQ(p.marginBottom, 0.25);
  EXPECT_EQ(p.firstPage, 2);
  EXPECT_EQ(p.lastPage, 9999);
}

TEST(Ql4HtmlRequest, ColoursTakeWhatParses) {
  // The negative font colour passes through unchanged. "red" leaves the hot-spot colour empty, and
  // the over-link colour, never named, stays empty too.
  ColourSettings c = parseColourRequest({"DefBackground=16777215", "DefFontColor=-2147483640", "DefHotSpotColor=red",
                                         "DefVisitedLinkColor=255"});
  EXPECT_EQ(c.background, 0xFFFFFF);
  EXPECT_EQ(c.fontColor, -2147483640LL);
  EXPECT_FALSE(c.hotSpotColor);
  EXPECT_FALSE(c.overLinkColor);
  EXPECT_EQ(c.visitedLinkColor, 255);
}

TEST(Ql4HtmlTexts, ShutdownDebugAndLinkTexts) {
  EXPECT_EQ(shutdownText({}), "");
  EXPECT_EQ(shutdownText({1000, 1002}),
            "The following controls where still not destroyed: \r\nQuillo_Ctrl32_Html_1000\r\nQuillo_Ctrl32_Html_1002\r\n");
  EXPECT_EQ(controlText(1000), "Quillo_Ctrl32_1000");
  EXPECT_EQ(debugMessageHtml(49400, 110, -1),
            "<b>Debug-Ausgabe<br>Message WM_QLCTRL32</b><br>Msg: 49400<br>wParam: 110<br>lParam: -1");
  EXPECT_EQ(debugCopyDataHtml(74, 66000, 104),
            "<b>Debug-Ausgabe<br>Message WM_COPYDATA</b><br>Msg: 74<br>From: 66000<br>CopyDataStruct.dwData: 104");
  EXPECT_EQ(debugWheelHtml(522, 8, -120, 10, 20),
            "<b>Debug-Ausgabe<br>Message WM_MOUSEWHEEL</b><br>Msg: 522<br>Keys: 8<br>WheelDelta: -120<br>XPos: 10<br>YPos: 20");
  std::string link = linkNotification("http://a.example/", "A link");
  // The explicit length 28 keeps the closing NUL in the expected string; a plain literal would end
  // before it.
  EXPECT_EQ(link, std::string("http://a.example/\r\nA link\r\n\0", 28));
}

TEST(Ql4HtmlTexts, AnsiLinesWithCrLf) {
  struct Case { const char* utf8; const char* ansi; };
  // The cases cover empty input, a text without a final break, a CR LF followed by a bare LF, and
  // a character outside code page 1252, which is expected as '?'.
  const Case cases[] = {
      {"", ""},
      {"eins", "eins\r\n"},
      {"Gr\xC3\xBC\xC3\x9F" "e\nzwei\n", "Gr\xFC\xDF" "e\r\nzwei\r\n"},
      {"a\r\n\nb", "a\r\n\r\nb\r\n"},
      {"\xE2\x82\xAC \xE2\x98\x83", "\x80 ?\r\n"},  // the euro sign is in 1252, the snowman not
  };
  for (const Case& c : cases) EXPECT_EQ(ansiLinesCrLf(c.utf8), c.ansi) << c.utf8;
}

TEST(Ql4HtmlTexts, CharsetsTheEngineKnows) {
  EXPECT_EQ(charsetLabelOf(0), "windows-1252");
  EXPECT_EQ(charsetLabelOf(238), "windows-1250");
  EXPECT_EQ(charsetLabelOf(1), "");
  // 0x1EE has low byte 238, so it maps like 238.
  EXPECT_EQ(charsetLabelOf(0x1EE), "windows-1250");  // low byte only
}

}  // namespace
}  // namespace ql::htmlserver
