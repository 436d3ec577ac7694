/*
 * Drives a live HtmlView child window inside a test parent window by sending it keyboard, mouse,
 * scroll and paint messages, then checks the scroll position, clipboard text, link notifications,
 * cursors and painted pixels. The fixture creates the parent and the control before each test and
 * destroys the parent afterwards. Link clicks that reach the parent as WM_NOTIFY are collected in
 * a global vector, which each SetUp empties. Helpers turn text in the control's layout into client
 * points, read and empty the clipboard, and render the client area into a 32-bit bitmap through
 * WM_PRINTCLIENT. A last test starts the separate viewer program on fixture mails and saves
 * screenshots of its window.
 */
#include "htmlview/html_view_win.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "htmlview/engine/text.h"
#include "win/process_win.h"
#include "win/testing/window_testing_win.h"

namespace ql::html {
namespace {

// The parent: records the links the control reports.
std::vector<std::string> g_clicked;

// The lParam is read first as NMHDR to check the code, then as HtmlViewLink to take the href;
// every WM_NOTIFY is answered with 0 whatever its code.
LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(lParam);
    if (n->code == kHtmlViewLinkClicked) g_clicked.push_back(reinterpret_cast<HtmlViewLink*>(lParam)->href);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "HtmlViewTestParent";
    // The result is ignored: from the second test on the class already exists and registration
    // fails, but CreateWindowExA still finds the class by its name.
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, wc.lpszClassName, "Test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                              nullptr, wc.hInstance, nullptr);
    ASSERT_NE(parent_, nullptr);
    RECT r{0, 0, 420, 300};
    // The scroll test reads the control's client rectangle, not this outer 420 by 300, because the
    // scroll bars take part of it.
    view_ = HtmlView::create(parent_, 7, r, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0);
    ASSERT_NE(view_, nullptr);
    control_ = HtmlView::of(view_);
    ASSERT_NE(control_, nullptr);
    // Emptied after the control exists, so that no click from an earlier test is counted.
    g_clicked.clear();
  }
  void TearDown() override {
    // Destroying the parent destroys the child control with it; the Ctrl state is released so that
    // no test starts with it held.
    DestroyWindow(parent_);
    setControl(false);
  }

  // Changes this thread's keyboard state, so that anything querying the key state sees Ctrl held
  // or released; the high bit 0x80 marks a key as down.
  void setControl(bool down) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  // Sends a press and a release synchronously: lParam 1 is a repeat count of one, and 0xC0000001
  // adds the previous-state and transition bits a real release carries. Ctrl is released
  // afterwards so it does not leak into the next key.
  void key(WPARAM vk, bool ctrl = false) {
    setControl(ctrl);
    SendMessageA(view_, WM_KEYDOWN, vk, 1);
    SendMessageA(view_, WM_KEYUP, vk, 0xC0000001);
    setControl(false);
  }
  static LPARAM at(POINT p) { return MAKELPARAM(p.x, p.y); }
  // mouse press at one client point, drag to another, release there
  void drag(POINT from, POINT to) {
    // When `from` equals `to` the move goes nowhere, which makes a plain click; the link tests
    // rely on that.
    SendMessageA(view_, WM_LBUTTONDOWN, MK_LBUTTON, at(from));
    SendMessageA(view_, WM_MOUSEMOVE, MK_LBUTTON, at(to));
    SendMessageA(view_, WM_LBUTTONUP, 0, at(to));
  }
  // the text piece holding `text`, as a client point `units` UTF-16 units into it
  POINT pointIn(const std::string& text, int units = 0, int yWithin = 0) {
    // Takes the first text piece containing `text`, measures with the same GDI fonts the width of
    // the piece's text up to the match plus `units`, and converts that layout point to client
    // coordinates. Example: piece "eins zwei", text "zwei", units 2 gives the piece's left edge
    // plus the width of "eins zw". The y is the piece's middle unless yWithin gives an offset.
    for (const Piece& p : control_->layout().pieces) {
      if (p.kind != Piece::Kind::Text || p.text.find(text) == std::string::npos) continue;
      GdiTextMeasure fonts;
      std::wstring wide = toWide(p.text);
      // Counted in UTF-16 units because prefixWidth works on the wide string; a byte offset into
      // the UTF-8 text would be too large after any non-ASCII character.
      int start = static_cast<int>(toWide(p.text.substr(0, p.text.find(text))).size());
      int x = p.rect.x + fonts.prefixWidth(p.font, wide, start + units);
      return control_->clientPoint(x, p.rect.y + (yWithin ? yWithin : p.rect.height / 2));
    }
    // Records a failure and returns (0, 0), so the test carries on and reports the later checks
    // too.
    ADD_FAILURE() << "no piece with " << text;
    return {};
  }
  // Returns an empty string when the clipboard cannot be opened or holds no Unicode text, which
  // the "nothing copied" check relies on.
  static std::string clipboardText() {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      out = toUtf8(static_cast<const wchar_t*>(GlobalLock(h)));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  static void clearClipboard() {
    // Emptied before each copy so that text left from an earlier copy cannot satisfy a check.
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
  // the control painted into a bitmap of its client size, 0xRRGGBB pixels
  std::vector<std::uint32_t> snapshot(int& width, int& height) {
    // Renders through WM_PRINTCLIENT into a memory bitmap, so the result does not depend on the
    // window being visible on screen.
    RECT r;
    GetClientRect(view_, &r);
    width = r.right;
    height = r.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so pixel (x, y) sits at index y * width + x, as
    // the tests' pixel lookups assume.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(view_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    std::vector<std::uint32_t> pixels(static_cast<const std::uint32_t*>(bits),
                                      static_cast<const std::uint32_t*>(bits) + width * height);
    // The top byte of each 32-bit pixel is cleared so values compare as plain 0xRRGGBB.
    for (auto& p : pixels) p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
  }

  HWND parent_ = nullptr;
  HWND view_ = nullptr;
  HtmlView* control_ = nullptr;
};

// With 120 one-line divs the document is several client heights tall, enough room for page steps
// without clamping.
std::string lines(int n) {
  std::string html = "<body>";
  for (int i = 1; i <= n; ++i) html += "<div>Zeile " + std::to_string(i) + "</div>";
  return html;
}

// Expects a line step of 20 pixels, a page step of the client height less one line, and positions
// clamped between 0 and end, the layout height minus the client height.
TEST_F(ViewTest, KeysScrollByLinesPagesAndToTheEnds) {
  control_->setHtml(lines(120));
  RECT r;
  GetClientRect(view_, &r);
  // One line (20) less than the client height, the page step the table below expects.
  int page = r.bottom - 20;
  int end = control_->layout().height - r.bottom;
  // More than two pages of room, so the Page Down from 20 and the Page Up from end are not
  // clamped.
  ASSERT_GT(end, 2 * page);
  struct Step {
    WPARAM key;
    bool ctrl;
    int expected;
  } steps[] = {
      {VK_DOWN, false, 20}, {VK_DOWN, false, 40}, {VK_UP, false, 20},      {VK_NEXT, false, 20 + page},
      {VK_PRIOR, false, 20}, {VK_UP, false, 0},   {VK_UP, false, 0},       {VK_END, false, end},
      {VK_DOWN, false, end}, {VK_NEXT, false, end}, {VK_PRIOR, false, end - page}, {VK_HOME, true, 0},
      {VK_END, true, end},   {VK_HOME, false, 0},
  };
  // Traced from 0: Down gives 20, Down 40, Up 20, Page Down 20 + page, Page Up 20; Up twice stays
  // at 0; at the end Down and Page Down stay at end; with Ctrl, Home and End go to 0 and end as
  // without it.
  for (const Step& s : steps) {
    key(s.key, s.ctrl);
    EXPECT_EQ(control_->scrollY(), s.expected) << "after key " << s.key;
  }
  // the scroll bar follows
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  key(VK_END);
  // The scroll bar's position matches scrollY after a key.
  GetScrollInfo(view_, SB_VERT, &si);
  EXPECT_EQ(si.nPos, end);
  // and moves the view
  SendMessageA(view_, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(control_->scrollY(), 0);
  SendMessageA(view_, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(control_->scrollY(), page);
  // One wheel notch up (WHEEL_DELTA) scrolls 60 pixels back, three lines of 20.
  SendMessageA(view_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(control_->scrollY(), page - 60);
}

TEST_F(ViewTest, CtrlACtrlCCopiesTheWholeText) {
  control_->setHtml("<h1>Betreff</h1><p>Erster Absatz mit <b>fett</b> und &Uuml;mlauten.</p>"
                    "<table><tr><td>links</td><td>rechts</td></tr></table><ul><li>Punkt</ul>");
  clearClipboard();
  // With nothing selected the emptied clipboard stays empty.
  key('C', true);  // nothing selected: nothing copied
  EXPECT_EQ(clipboardText(), "");
  key('A', true);
  key('C', true);
  std::string expected;
  // The clipboard text is documentText with each line feed preceded by a carriage return.
  for (char c : documentText(control_->document())) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  EXPECT_EQ(clipboardText(), expected);
  EXPECT_NE(expected.find("Erster Absatz mit fett und \xC3\x9Cmlauten."), std::string::npos) << expected;
  // Cells of a table row are joined by a tab.
  EXPECT_NE(expected.find("links\trechts"), std::string::npos) << expected;
  // Ctrl+Insert and WM_COPY copy too
  clearClipboard();
  key(VK_INSERT, true);
  EXPECT_EQ(clipboardText(), expected);
  clearClipboard();
  SendMessageA(view_, WM_COPY, 0, 0);
  EXPECT_EQ(clipboardText(), expected);
}

TEST_F(ViewTest, MouseSelectsAcrossRunsAndTableCells) {
  control_->setHtml("<p>eins <b>zwei</b> <i>drei</i> vier</p>"
                    "<table border=1><tr><td>Alpha Beta</td><td>Gamma</td></tr>"
                    "<tr><td>Delta</td><td>Epsilon</td></tr></table><p>danach</p>");
  struct Case {
    const char* from;
    int fromUnits;
    const char* to;
    int toUnits;
    const char* text;
  } cases[] = {
      {"eins", 0, "vier", 4, "eins zwei drei vier"},
      {"eins", 2, "drei", 2, "ns zwei dr"},
      {"Alpha", 2, "Epsilon", 3, "pha Beta\tGamma\r\nDelta\tEps"},
      {"zwei", 0, "Gamma", 5, "zwei drei vier\r\nAlpha Beta\tGamma"},
      {"Epsilon", 3, "Alpha", 2, "pha Beta\tGamma\r\nDelta\tEps"},  // dragged backwards
  };
  // Within a paragraph the selection runs across bold and italic runs; cells of a row are joined
  // by tab, rows and blocks by CRLF. Example: from 2 units into "eins" to 2 units into "drei"
  // copies "ns zwei dr". The backwards drag gives the same text as the forward one.
  for (const Case& c : cases) {
    clearClipboard();
    drag(pointIn(c.from, c.fromUnits), pointIn(c.to, c.toUnits));
    key('C', true);
    EXPECT_EQ(clipboardText(), c.text) << c.from << " .. " << c.to;
  }
  // a click without dragging selects nothing
  drag(pointIn("Gamma", 1), pointIn("Gamma", 1));
  EXPECT_EQ(control_->selectedText(), "");
}

TEST_F(ViewTest, ClickOnALinkTellsTheParentAndShowsTheHand) {
  control_->setHtml("<p>Vorher <a href='https://example.com/seite?a=1&amp;b=2'>der Link</a> nachher</p>"
                    "<p><a href='mailto:x@example.com'><img src='cid:none' width=30 height=20 alt=''></a></p>");
  // Two units into "der Link" lies inside the link, away from its edges.
  POINT link = pointIn("der Link", 2);
  drag(link, link);
  ASSERT_EQ(g_clicked.size(), 1u);
  // The entity &amp; in the attribute arrives decoded as &.
  EXPECT_EQ(g_clicked[0], "https://example.com/seite?a=1&b=2");
  // a click beside it, and a selection dragged off the link, report nothing
  drag(pointIn("Vorher", 2), pointIn("Vorher", 2));
  // A press on the link released elsewhere becomes a selection, not a click.
  drag(link, pointIn("nachher", 3));
  EXPECT_EQ(g_clicked.size(), 1u);
  // a linked picture
  const ElementBox* img = control_->layout().box("img");
  ASSERT_NE(img, nullptr);
  // Five pixels inside the picture's border box; the picture has no source and no alt text, so
  // only the box is there to hit.
  POINT onImage = control_->clientPoint(img->border.x + 5, img->border.y + 5);
  drag(onImage, onImage);
  ASSERT_EQ(g_clicked.size(), 2u);
  EXPECT_EQ(g_clicked[1], "mailto:x@example.com");

  // the cursor: a hand over the link, an arrow elsewhere
  struct Case {
    POINT client;
    LPCSTR cursor;
  } cases[] = {{link, IDC_HAND}, {pointIn("Vorher", 2), IDC_ARROW}, {onImage, IDC_HAND}};
  for (const Case& c : cases) {
    POINT screen = c.client;
    ClientToScreen(view_, &screen);
    // WM_SETCURSOR carries no position in its parameters, so the real cursor is moved to the point
    // first.
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    SendMessageA(view_, WM_SETCURSOR, reinterpret_cast<WPARAM>(view_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // LoadCursor returns the shared system cursor, the same handle on each call, so handles
    // compare.
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, c.cursor)) << c.client.x << "," << c.client.y;
  }
}

TEST_F(ViewTest, AnchorsLinkHandlerAndPicturesSwitch) {
  control_->setHtml("<p><a href='#b'>zu B</a></p><div style='height:2000px'></div>"
                    "<h2 id='b'>Kapitel B</h2><div style='height:1500px'></div>"
                    "<a name='c'></a><p>Kapitel C</p><div style='height:1500px'></div>");
  const ElementBox* heading = control_->layout().box("h2");
  ASSERT_NE(heading, nullptr);
  struct Case { const char* name; bool found; int y; };
  const Case cases[] = {
      {"b", true, heading->border.y},
      {"c", true, control_->layout().box("p", 1)->border.y},  // an empty anchor: what follows it
      {"fehlt", false, -1},
      {"", false, -1},
  };
  // Each case starts at the top. A found name scrolls to its target's top border; an empty <a
  // name> takes the paragraph after it; a missing or empty name returns false and leaves scrollY
  // at 0.
  for (const Case& c : cases) {
    control_->scrollTo(0, 0);
    EXPECT_EQ(control_->scrollToAnchor(c.name), c.found) << c.name;
    EXPECT_EQ(control_->scrollY(), c.found ? c.y : 0) << c.name;
  }
  // with a handler, a click on a link goes there and not to the parent
  std::vector<std::string> handled;
  // With a handler set, a click calls it with href and link text, and the parent gets no
  // WM_NOTIFY.
  control_->setLinkHandler([&](const Link& link) { handled.push_back(link.href + "|" + link.text); });
  control_->scrollTo(0, 0);
  POINT link = pointIn("zu B", 1);
  drag(link, link);
  EXPECT_EQ(handled, std::vector<std::string>{"#b|zu B"});
  EXPECT_TRUE(g_clicked.empty());

  // pictures off: the same frame, no picture; on again: the picture
  std::ifstream in(std::string(QL_HTML_FIXTURES) + "/pixels.png", std::ios::binary);
  // The picture must be in the set, under the Content-ID used by the html, before setHtml builds
  // the layout that looks it up.
  ASSERT_TRUE(control_->pictures().add("bild@x", std::string(std::istreambuf_iterator<char>(in), {})));
  control_->setHtml("<img src='cid:bild@x' width=40 height=20>");
  // Whether the first image piece has its picture; false when there is no image piece at all.
  auto available = [&] {
    for (const Piece& p : control_->layout().pieces)
      if (p.kind == Piece::Kind::Image) return p.available;
    return false;
  };
  EXPECT_TRUE(available());
  control_->setShowPictures(false);
  EXPECT_FALSE(control_->showPictures());
  EXPECT_FALSE(available());
  // Hiding pictures keeps the box at its width attribute of 40, so the layout does not shift.
  EXPECT_EQ(control_->layout().box("img")->border.width, 40);
  control_->setShowPictures(true);
  EXPECT_TRUE(available());
  // Content-IDs in either case
  control_->setHtml("<img src='cid:BILD@X'>");
  // The cid: lookup ignores case.
  EXPECT_TRUE(available());
}

TEST_F(ViewTest, DefaultColoursAndPicturesArePainted) {
  std::ifstream in(std::string(QL_HTML_FIXTURES) + "/pixels.png", std::ios::binary);
  ASSERT_TRUE(control_->pictures().add("bild@x", std::string(std::istreambuf_iterator<char>(in), {})));
  const char* html = "<body style='margin:0'><img src='cid:bild@x' width=40 height=20>"
                     "<img src='http://example.com/a.png' width=30 height=30 alt=''><p>Text</p>";
  StyleDefaults defaults;
  // Colours as 0xRRGGBB; the checks below look for these exact values in the snapshot.
  defaults.background = 0x203040;
  defaults.color = 0xF0E000;
  control_->setDefaults(defaults);
  control_->setHtml(html);
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels = snapshot(w, h);
  auto pixel = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x]; };
  // the picture scaled 10 times: red, green and blue quarters of its top half
  const ElementBox* picture = control_->layout().box("img", 0);
  ASSERT_NE(picture, nullptr);
  // At 10 pixels per source pixel, x offsets 4, 14, 24 and 35 fall in source columns 0 to 3 and y
  // offsets 4 and 14 in rows 0 and 1, each away from a column or row edge.
  int px = picture->border.x, py = picture->border.y;
  EXPECT_EQ(pixel(px + 4, py + 4), 0xFF0000u);
  EXPECT_EQ(pixel(px + 14, py + 4), 0x00FF00u);
  EXPECT_EQ(pixel(px + 24, py + 4), 0x0000FFu);
  EXPECT_EQ(pixel(px + 4, py + 14), 0xFFFFFFu);
  // its transparent corner shows the background; the web picture is an empty frame
  EXPECT_EQ(pixel(px + 35, py + 4), 0x203040u);
  const ElementBox* web = control_->layout().box("img", 1);
  ASSERT_NE(web, nullptr);
  // The centre of the source-less picture shows the page background, so only its frame is drawn.
  EXPECT_EQ(pixel(web->border.x + 15, web->border.y + 15), 0x203040u);
  // Near the bottom right corner, below all content, only the background shows.
  EXPECT_EQ(pixel(w - 5, h - 5), 0x203040u);
  // the text in the default colour
  bool textColour = false;
  for (std::uint32_t p : pixels) textColour = textColour || p == 0xF0E000u;
  EXPECT_TRUE(textColour);

  // Empty defaults: the corner turns white and no pixel keeps the yellow text colour.
  control_->setDefaults({});
  pixels = snapshot(w, h);
  EXPECT_EQ(pixel(w - 5, h - 5), 0xFFFFFFu);
  textColour = false;
  for (std::uint32_t p : pixels) textColour = textColour || p == 0xF0E000u;
  EXPECT_FALSE(textColour);
}

// Screenshots of mails for a reviewer, shown by the test viewer.
TEST(HtmlViewerScreenshot, ScreenshotsOfMails) {
  // The viewer is expected in the test program's own directory.
  std::string viewer = win::programDirectory() + "htmlview_test_viewer.exe";
  ASSERT_TRUE(win::fileExists(viewer));
  win::testing::drawCaptionsOf("htmlview_test_viewer.exe");
  for (const char* name : {"newsletter", "plain", "reply", "broken"}) {
    std::string file = std::string(QL_HTML_FIXTURES) + "/mails/" + name + ".html";
    // 760 and 580 become the viewer's width and height arguments.
    HANDLE process = win::startProgram(viewer, "\"" + file + "\" 760 580", SW_SHOWNORMAL);
    ASSERT_NE(process, nullptr);
    // a viewer left running by a failed step would stand in the next picture
    std::unique_ptr<void, void (*)(HANDLE)> ending(process, [](HANDLE h) {
      if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 1);
      CloseHandle(h);
    });
    std::string caption = std::string(name) + ".html - HTML-Ansicht";
    HWND frame = nullptr;
    // Waits at most 300 times 50 ms, about 15 seconds, for the frame with this file's caption.
    for (int i = 0; i < 300 && !frame; ++i) {
      frame = FindWindowA("QuilloHtmlTestViewer", caption.c_str());
      if (!frame) Sleep(50);
    }
    ASSERT_NE(frame, nullptr) << name;
    DWORD owner = 0;
    GetWindowThreadProcessId(frame, &owner);
    // The window must belong to the viewer just started, not to another instance showing the same
    // caption.
    ASSERT_EQ(owner, GetProcessId(process)) << name;
    // painted before the picture is taken
    DWORD_PTR ignored;
    // WM_NULL returns only once the viewer's thread has handled its earlier messages, waiting up
    // to 5 seconds.
    SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    EXPECT_TRUE(win::testing::saveScreenshot(std::string("htmlview_") + name)) << name;
    if (std::string(name) == "newsletter") {
      // a selection dragged from the greeting into the table's cells
      HWND view = FindWindowExA(frame, nullptr, kHtmlViewClass, nullptr);
      ASSERT_NE(view, nullptr);
      // Client coordinates of the control, fixed for the 760 by 580 window.
      SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 150));
      SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(420, 300));
      SendMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(420, 300));
      RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Sleep(300);
      EXPECT_TRUE(win::testing::saveScreenshot("htmlview_newsletter_selection"));
    }
    // WM_CLOSE lets the frame destroy itself and end its message loop; the 10-second wait checks
    // the viewer exits by itself.
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << name;
  }
}

}  // namespace
}  // namespace ql::html
