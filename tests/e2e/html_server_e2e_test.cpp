// The HTML display server ql4html under Wine: the stand-in main program asks it for display
// controls, hosts them in windows of its own, loads mails with their pictures, hears the keys,
// right clicks and links, copies, prints, and shuts the server down; and the text conversion.
#include <winsock2.h>
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ansi.h"
#include "frame/link_win.h"
#include "htmlview/pictures_win.h"
#include "htmlview/server/server_protocol.h"
#include "tests/e2e/e2e_support_win.h"
#include "tests/standins/html_host_win.h"
#include "win/message_window_win.h"
#include "win/testing/window_testing_win.h"

namespace {

namespace hs = ql::htmlserver;
using ql::e2e::TempDir;
using ql::standin::HtmlMailWindow;
using ql::standin::HtmlPicture;

std::string fixture(const std::string& name) { return ql::e2e::readFile(std::string(QL_HTML_FIXTURES) + "/" + name); }

// Pixels as 0xRRGGBB, row by row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> data;
  std::uint32_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
  int count(std::uint32_t rgb) const { return static_cast<int>(std::count(data.begin(), data.end(), rgb)); }
  // pixels within `tolerance` of `rgb` in every channel (JPEG colours are near, not exact)
  int countNear(std::uint32_t rgb, int tolerance) const {
    return static_cast<int>(std::count_if(data.begin(), data.end(), [&](std::uint32_t p) {
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance)
          return false;
      return true;
    }));
  }
};

std::wstring clipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) text = p;
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

void putOnClipboard(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  memcpy(GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();
}

void key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof in);
}

// Presses `vk` with the modifiers held, as a user types it.
void type(WORD vk, std::vector<WORD> modifiers = {}) {
  for (WORD m : modifiers) key(m, false);
  key(vk, false);
  key(vk, true);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, true);
}

// A mouse click at a client point of `hwnd`, as real input.
void click(HWND hwnd, POINT client, bool right = false) {
  ClientToScreen(hwnd, &client);
  SetCursorPos(client.x, client.y);
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof in[0]);
}

// Lets messages through until the process ends (it may send to our windows as it goes).
bool ended(HANDLE process) {
  return ql::win::pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 15000);
}

class HtmlServerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(HtmlMailWindow::serverForm(), nullptr) << "a server of an earlier test still runs";
    ql::e2e::writeFile(dir_.file("banner.png"), fixture("pixels.png"));
    ql::e2e::writeFile(dir_.file("photo.jpg"), fixture("halves.jpg"));
    server_ = ql::standin::startProgramRetrying(ql::e2e::binDir() + "ql4html.exe", "HTMLVIEW;");
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(ql::win::pumpUntil([] { return HtmlMailWindow::serverForm() != nullptr; }, 30000));
  }

  void TearDown() override {
    if (!server_) return;
    if (HWND form = HtmlMailWindow::serverForm()) {
      PostMessageA(form, RegisterWindowMessageA(hs::kRegisteredMessage), hs::code::kShutdown, 0);
      ql::e2e::answerMessageBox(GetProcessId(server_), IDOK, 5000);
    }
    if (!ended(server_)) TerminateProcess(server_, 9);
    CloseHandle(server_);
  }

  std::vector<HtmlPicture> pictures() const {
    return {{dir_.path(), "photo.jpg", "photo.jpg", "<Photo@Mail>"}, {dir_.path(), "banner.png", "banner.png", "<banner@mail>"}};
  }

  std::string writeHtml(const std::string& name, const std::string& html) {
    ql::e2e::writeFile(dir_.file(name), html);
    return dir_.file(name);
  }

  HANDLE server_ = nullptr;
  TempDir dir_;
};

TEST_F(HtmlServerE2E, TwoControlsAreHandedOverAndDestroyed) {
  HWND form = HtmlMailWindow::serverForm();
  char caption[64] = {};
  GetWindowTextA(form, caption, sizeof caption);
  EXPECT_STREQ(caption, hs::kFormCaption);
  EXPECT_FALSE(IsWindowVisible(form));
  EXPECT_TRUE(GetWindowLongA(form, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  HWND app = ql::frame::findWindowByProperty(hs::kAppProperty);
  ASSERT_NE(app, nullptr);
  GetWindowTextA(app, caption, sizeof caption);
  EXPECT_STREQ(caption, hs::kAppTitle);
  EXPECT_FALSE(IsWindowVisible(app));

  HtmlMailWindow first, second;
  ASSERT_EQ(first.open("Erste Nachricht", 0, 0, 300, 200), 1000);
  ASSERT_EQ(second.open("Zweite Nachricht", 320, 0, 300, 200), 1001);
  struct Want { HtmlMailWindow* window; int id; };
  for (Want w : {Want{&first, 1000}, Want{&second, 1001}}) {
    HWND control = w.window->control();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), w.window->hwnd());
    EXPECT_EQ(ql::win::testing::windowText(control), "Quillo_Ctrl32_" + std::to_string(w.id));
    EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropA(control, hs::kControlProperty)), w.id);
    EXPECT_TRUE(IsWindowVisible(control));
  }
  // hidden and shown again on request
  first.request(hs::code::kShow, 0);
  EXPECT_FALSE(IsWindowVisible(first.control()));
  first.request(hs::code::kShow, 1);
  EXPECT_TRUE(IsWindowVisible(first.control()));
  // an unknown id changes nothing; the first control goes, the second stays
  SendMessageA(form, RegisterWindowMessageA(hs::kRegisteredMessage), hs::code::kDestroy, 4711);
  HWND firstControl = first.control();
  first.destroyControl();
  EXPECT_FALSE(IsWindow(firstControl));
  EXPECT_TRUE(IsWindow(second.control()));
  // ids are never reused
  HtmlMailWindow third;
  EXPECT_EQ(third.open("Dritte Nachricht", 0, 220, 300, 200), 1002);
}

// The document's text as the control has it: all selected and copied by request.
std::string shownText(HtmlMailWindow& window) {
  window.request(hs::code::kSelectAll);
  window.request(hs::code::kCopy);
  std::wstring w = clipboardText();
  std::string s;
  for (wchar_t c : w)
    if (c != L'\r') s += c < 0x80 ? static_cast<char>(c) : '?';
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// A Unix program run through Wine, as the user would from a shell; waits until `output` is there.
bool runUnix(const std::string& commandLine, const std::string& output) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = commandLine;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  return ql::win::pumpUntil([&] { return GetFileAttributesA(output.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000) &&
         (ql::win::pumpFor([] { return false; }, 500), true);
}

// The PDF the printer wrote for a document name, as a Windows path; empty when none came.
std::string waitForPdf(const std::string& pdfDir, const std::string& name) {
  std::string found;
  ql::win::pumpUntil(
      [&] {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(("Z:" + pdfDir + "\\*" + name + "*.pdf").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        found = fd.cFileName;
        FindClose(h);
        return true;
      },
      60000);
  if (!found.empty()) ql::win::pumpFor([] { return false; }, 2000);  // written before it is complete
  return found;
}

TEST_F(HtmlServerE2E, WebPicturesAreNeverFetched) {
  // a listener where the web pictures point: nobody may connect
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  HtmlMailWindow window;
  ASSERT_GE(window.open("Web", 0, 0, 400, 200), 0);
  window.load(writeHtml("web.htm", "<body style='background:url(http://" + host + "/bg.png)'>"
                                   "<img src='http://" + host + "/bild.png' width=40 height=20 alt='Bild'>"
                                   "<img src='https://" + host + "/b.png'><img src='//" + host + "/c.png'>"
                                   "<img src='cid:photo@mail'><p>Text</p></body>"),
              pictures());
  RedrawWindow(window.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  window.request(hs::code::kImages, 1);
  window.copyData(hs::code::kPrint, "PRINT_FIRST=5\r\n");  // beyond the last page: nothing printed
  ql::win::pumpFor([] { return false; }, 1000);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener, &ready);
  timeval none{0, 0};
  EXPECT_EQ(select(0, &ready, nullptr, nullptr, &none), 0) << "the server connected to the web pictures' host";
  EXPECT_NE(shownText(window).find("Text"), std::string::npos);
  closesocket(listener);
  WSACleanup();
}

TEST_F(HtmlServerE2E, PrintsTheInlinePicturesOfTheListAndNothingElse) {
  const std::string printer = ql::e2e::env("QL_PDF_PRINTER"), pdfDir = ql::e2e::env("QL_PDF_DIR");
  if (printer.empty() || pdfDir.empty()) GTEST_SKIP() << "no PDF printer (QL_PDF_PRINTER, QL_PDF_DIR)";
  ASSERT_TRUE(SetDefaultPrinterA(printer.c_str()));
  // the same PNG beside the mail, named by a path and by a file address: both must stay empty
  const std::string local = dir_.file("banner.png");
  std::string localUrl = "file:///" + local;
  std::replace(localUrl.begin(), localUrl.end(), '\\', '/');
  const std::string html = "<body style='margin:0'>"
                           "<p><img src='cid:PHOTO@mail' width=160 height=80></p>"
                           "<p><img src='cid:banner@MAIL' width=40 height=20></p>"
                           "<p><img src='" + local + "' width=40 height=20 alt=''></p>"
                           "<p><img src='" + localUrl + "' width=40 height=20 alt=''></p>"
                           "<p><img src='cid:fehlt@mail' width=40 height=20 alt=''></p></body>";
  HtmlMailWindow window;
  ASSERT_GE(window.open("Bilder", 0, 0, 500, 200), 0);
  const std::string name = "ql4html-bilder-" + std::to_string(GetCurrentProcessId());
  window.load(writeHtml(name + ".htm", html), pictures());
  window.copyData(hs::code::kPrint, "PRINT_LAST=1\r\n");
  const std::string pdf = waitForPdf(pdfDir, name);
  ASSERT_FALSE(pdf.empty());
  // the page as pixels at 96 dpi: one document pixel each
  const std::string png = pdfDir + "/" + name + "-seite";
  ASSERT_TRUE(runUnix("/usr/bin/pdftoppm -r 96 -png -f 1 -l 1 -singlefile \"" + pdfDir + "/" + pdf + "\" \"" + png + "\"",
                      "Z:" + png + ".png"));
  std::optional<ql::html::Picture> page = ql::html::decodePicture(ql::e2e::readFile("Z:" + png + ".png"));
  ASSERT_TRUE(page);
  Pixels p;
  p.width = page->width;
  p.height = page->height;
  for (std::uint32_t v : page->pixels) p.data.push_back(v & 0xFFFFFF);
  // the PNG 10 times its size: its red pixel once, about 10 by 10 (a second one would be a file read)
  // (near enough for the edges pdftoppm smooths, too far for the JPEG's red)
  EXPECT_GT(p.countNear(0xFF0000, 12), 60);
  EXPECT_LT(p.countNear(0xFF0000, 12), 140);
  // the JPEG's two halves, 80 by 80 each
  EXPECT_GT(p.countNear(0xE01010, 48), 80 * 80 * 8 / 10);
  EXPECT_GT(p.countNear(0x1010E0, 48), 80 * 80 * 8 / 10);
  DeleteFileA(("Z:" + pdfDir + "\\" + pdf).c_str());
  DeleteFileA(("Z:" + png + ".png").c_str());
}

TEST_F(HtmlServerE2E, LoadRequestsThatFailKeepTheDocument) {
  HtmlMailWindow window;
  ASSERT_GE(window.open("Laden", 0, 0, 300, 120), 0);
  window.load(writeHtml("rot.htm", "<p>Rot</p>"), {});
  ASSERT_EQ(shownText(window), "Rot");
  struct Case { const char* what; std::string text; };
  const Case cases[] = {
      {"missing file", "SOURCE=" + dir_.file("fehlt.htm") + "\r\n"},
      {"empty request", ""},
      {"no source line", "PICTURE=" + dir_.path() + "\tb\tbanner.png\tx\r\n"},
  };
  for (const Case& c : cases) {
    window.copyData(hs::code::kLoad, c.text);
    EXPECT_EQ(shownText(window), "Rot") << c.what;
  }
  // the path ends at a TAB; the first SOURCE line wins
  window.copyData(hs::code::kLoad, "SOURCE=" + writeHtml("blau.htm", "<p>Blau</p>") + "\tmehr Text\r\nSOURCE=" +
                                       dir_.file("rot.htm") + "\r\n");
  EXPECT_EQ(shownText(window), "Blau");
}

TEST_F(HtmlServerE2E, DebugOutputShowsTheRequest) {
  HtmlMailWindow window;
  ASSERT_GE(window.open("Debug", 0, 0, 300, 150), 0);
  window.load(writeHtml("text.htm", "<p>Text</p>"), {});
  window.request(hs::code::kDebug, 1);
  // "select all" first shows itself, then selects that; WM_COPY is no request and copies it
  window.request(hs::code::kSelectAll, 0);
  SendMessageA(window.control(), WM_COPY, 0, 0);
  std::wstring w = clipboardText();
  std::string got(w.begin(), w.end());
  got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
  while (!got.empty() && got.back() == '\n') got.pop_back();
  EXPECT_EQ(got, "Debug-Ausgabe\nMessage WM_QLCTRL32\nMsg: " +
                     std::to_string(RegisterWindowMessageA(hs::kRegisteredMessage)) + "\nwParam: 108\nlParam: 0");
  // a load and the wheel show themselves after their work; Ctrl+A is a key, no request, and
  // selects what they show
  const std::string from = std::to_string(reinterpret_cast<std::uintptr_t>(window.hwnd()));
  SetForegroundWindow(window.hwnd());
  click(window.control(), {100, 100});
  ql::win::pumpFor([] { return false; }, 300);
  struct Case { std::function<void()> send; std::string shown; };
  const Case cases[] = {
      {[&] { window.load(dir_.file("text.htm"), {}); },
       "Debug-AusgabeMessage WM_COPYDATAMsg: 74From: " + from + "CopyDataStruct.dwData: 104"},
      {[&] {
         INPUT in{};
         in.type = INPUT_MOUSE;
         in.mi.dwFlags = MOUSEEVENTF_WHEEL;
         in.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
         SendInput(1, &in, sizeof in);
       },
       "Debug-AusgabeMessage WM_MOUSEWHEELMsg: 522Keys: 0WheelDelta: -120XPos: "},
  };
  for (const Case& c : cases) {
    c.send();
    ql::win::pumpFor([] { return false; }, 300);
    window.clearRecords();
    type('A', {VK_CONTROL});
    ASSERT_TRUE(ql::win::pumpUntil([&] { return window.recordsOf(hs::code::kKeyUp).size() >= 2; }, 10000));
    SendMessageA(window.control(), WM_COPY, 0, 0);
    std::wstring shown = clipboardText();
    std::string flat;
    for (wchar_t ch : shown)
      if (ch != L'\r' && ch != L'\n') flat += static_cast<char>(ch);
    EXPECT_NE(flat.find(c.shown), std::string::npos) << flat;
  }
  // off again: the next load shows the mail
  window.request(hs::code::kDebug, 0);
  window.load(dir_.file("text.htm"), {});
  EXPECT_EQ(shownText(window), "Text");
}

TEST_F(HtmlServerE2E, KeysRightClicksAndLinksReachTheMainProgram) {
  HtmlMailWindow first, second;
  ASSERT_GE(first.open("Tasten", 0, 0, 400, 300), 0);
  ASSERT_GE(second.open("Andere", 420, 0, 200, 100), 0);
  first.load(writeHtml("links.htm",
                       "<body style='margin:0;font-size:20px'><a href='http://example.org/seite'>Zur Seite</a> "
                       "<a href='#unten'>Nach unten</a><div style='height:3000px'></div>"
                       "<div id='unten' style='background:#00FF00;height:400px'>&nbsp;</div></body>"),
             {});
  SetForegroundWindow(first.hwnd());
  // a click into the text gives the control the focus
  click(first.control(), {300, 100});
  ql::win::pumpFor([] { return false; }, 300);
  first.clearRecords();
  type('X', {VK_SHIFT});
  type(VK_F5, {VK_CONTROL});
  type('C', {VK_CONTROL, VK_SHIFT});
  ASSERT_TRUE(ql::win::pumpUntil([&] { return first.recordsOf(hs::code::kKeyUp).size() >= 7; }, 10000));
  std::vector<LPARAM> downs, ups;
  for (const auto& r : first.recordsOf(hs::code::kKeyDown)) downs.push_back(r.number);
  for (const auto& r : first.recordsOf(hs::code::kKeyUp)) ups.push_back(r.number);
  const LPARAM shift = hs::kShift * 65536, ctrl = hs::kCtrl * 65536;
  EXPECT_EQ(downs, (std::vector<LPARAM>{VK_SHIFT + shift, 'X' + shift, VK_CONTROL + ctrl, VK_F5 + ctrl,
                                        VK_CONTROL + ctrl, VK_SHIFT + ctrl + shift, 'C' + ctrl + shift}));
  EXPECT_EQ(ups, (std::vector<LPARAM>{'X' + shift, VK_SHIFT, VK_F5 + ctrl, VK_CONTROL, 'C' + ctrl + shift,
                                      VK_SHIFT + ctrl, VK_CONTROL}));
  EXPECT_TRUE(second.records().empty());

  // a right click
  click(first.control(), {300, 100}, true);
  ASSERT_TRUE(ql::win::pumpUntil([&] { return !first.recordsOf(hs::code::kRightClick).empty(); }, 10000));
  EXPECT_EQ(first.recordsOf(hs::code::kRightClick)[0].number, 0);

  // a link: its target and text, sent
  click(first.control(), {20, 12});
  ASSERT_TRUE(ql::win::pumpUntil([&] { return !first.recordsOf(hs::code::kLinkClicked).empty(); }, 10000));
  ql::standin::Record link = first.recordsOf(hs::code::kLinkClicked)[0];
  EXPECT_EQ(link.message, "WM_COPYDATA");
  EXPECT_EQ(link.text, "http://example.org/seite\r\nZur Seite\r\n");
  EXPECT_EQ(link.bytes, link.text.size() + 1);
  EXPECT_EQ(reinterpret_cast<HWND>(link.rawWParam), first.control());

  // a "#" link is followed inside the document: nothing reported
  click(first.control(), {150, 12});
  ql::win::pumpFor([] { return false; }, 500);
  EXPECT_EQ(first.recordsOf(hs::code::kLinkClicked).size(), 1u);
}

TEST_F(HtmlServerE2E, CopiesTheSelectionByRequestAndByKeys) {
  HtmlMailWindow window;
  ASSERT_GE(window.open("Kopieren", 0, 0, 400, 200), 0);
  window.load(writeHtml("kopie.htm", "<p>Gr&uuml;&szlig;e aus K&ouml;ln</p><ul><li>eins</li><li>zwei</li></ul>"), {});
  putOnClipboard(L"alt");
  window.request(hs::code::kCopy);  // nothing selected: the clipboard is emptied
  EXPECT_EQ(clipboardText(), L"");
  window.request(hs::code::kSelectAll);
  window.request(hs::code::kCopy);
  const std::wstring all = clipboardText();
  EXPECT_NE(all.find(L"Grüße aus Köln"), std::wstring::npos);
  EXPECT_NE(all.find(L"eins\r\n"), std::wstring::npos);
  EXPECT_NE(all.find(L"zwei"), std::wstring::npos);
  // by keys: Ctrl+C and Ctrl+Insert copy, Ctrl+Shift+C does not
  struct Case { std::vector<WORD> modifiers; WORD vk; bool copies; };
  const Case cases[] = {{{VK_CONTROL}, 'C', true}, {{VK_CONTROL}, VK_INSERT, true}, {{VK_CONTROL, VK_SHIFT}, 'C', false}};
  SetForegroundWindow(window.hwnd());
  for (const Case& c : cases) {
    putOnClipboard(L"alt");
    click(window.control(), {300, 140});  // the focus (the click clears the selection)
    // input arrives later than requests: the click must be through before all is selected
    ql::win::pumpFor([] { return false; }, 500);
    window.request(hs::code::kSelectAll);
    window.clearRecords();
    type(c.vk, c.modifiers);
    ASSERT_TRUE(ql::win::pumpUntil([&] { return window.recordsOf(hs::code::kKeyUp).size() >= c.modifiers.size() + 1; }, 10000));
    EXPECT_EQ(clipboardText(), c.copies ? all : L"alt") << c.vk << " with " << c.modifiers.size() << " modifiers";
  }
}

TEST_F(HtmlServerE2E, PrintsThePagesAskedFor) {
  const std::string printer = ql::e2e::env("QL_PDF_PRINTER"), pdfDir = ql::e2e::env("QL_PDF_DIR");
  if (printer.empty() || pdfDir.empty()) GTEST_SKIP() << "no PDF printer (QL_PDF_PRINTER, QL_PDF_DIR)";
  ASSERT_TRUE(SetDefaultPrinterA(printer.c_str()));
  HtmlMailWindow window;
  ASSERT_GE(window.open("Drucken", 0, 0, 400, 200), 0);
  std::string body = "<body><h1>Druckprobe</h1>";
  for (int i = 1; i <= 150; ++i) body += "<p>Zeile " + std::to_string(i) + "</p>";
  const std::string name = "ql4html-druck-" + std::to_string(GetCurrentProcessId());
  window.load(writeHtml(name + ".htm", body), {});
  window.copyData(hs::code::kPrint, "MARGIN_LEFT=1.5\r\nMARGIN_TOP=x\r\nPRINT_FIRST=2\r\nPRINT_LAST=2\r\n");
  const std::string pdf = waitForPdf(pdfDir, name);
  ASSERT_FALSE(pdf.empty()) << "no PDF for " << name;
  const std::string txt = pdfDir + "/" + name + ".txt";
  ASSERT_TRUE(runUnix("/usr/bin/pdftotext -layout \"" + pdfDir + "/" + pdf + "\" \"" + txt + "\"", "Z:" + txt));
  const std::string text = ql::e2e::readFile("Z:" + txt);
  // page 2 alone: neither the heading of page 1 nor the last lines
  EXPECT_EQ(text.find("Druckprobe"), std::string::npos) << text;
  EXPECT_NE(text.find("Zeile 3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Zeile 150"), std::string::npos) << text;
  EXPECT_EQ(text.find("Zeile 1\n"), std::string::npos) << text;
  DeleteFileA(("Z:" + pdfDir + "\\" + pdf).c_str());
  DeleteFileA(("Z:" + txt).c_str());
}

TEST_F(HtmlServerE2E, ShutdownNamesTheControlsStillAlive) {
  HtmlMailWindow first, second;
  ASSERT_EQ(first.open("Eins", 0, 0, 200, 100), 1000);
  ASSERT_EQ(second.open("Zwei", 220, 0, 200, 100), 1001);
  first.destroyControl();
  // a mail window closed without giving its control back takes the control along
  {
    HtmlMailWindow closed;
    ASSERT_EQ(closed.open("Drei", 440, 0, 200, 100), 1002);
    closed.destroy();
    ql::win::pumpFor([] { return false; }, 300);
  }
  HWND control = second.control();
  PostMessageA(HtmlMailWindow::serverForm(), RegisterWindowMessageA(hs::kRegisteredMessage), hs::code::kShutdown, 0);
  auto box = ql::e2e::answerMessageBox(GetProcessId(server_), IDCANCEL);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Quillo HTML Control");
  EXPECT_EQ(box->text, "The following controls where still not destroyed: \r\nQuillo_Ctrl32_Html_1001\r\n");
  EXPECT_TRUE(ended(server_));
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(HtmlMailWindow::serverForm(), nullptr);
  EXPECT_EQ(ql::frame::findWindowByProperty(hs::kAppProperty), nullptr);
}

TEST_F(HtmlServerE2E, ShutdownWithoutControlsShowsNothing) {
  HtmlMailWindow window;
  ASSERT_GE(window.open("Eins", 0, 0, 200, 100), 0);
  window.destroyControl();
  PostMessageA(HtmlMailWindow::serverForm(), RegisterWindowMessageA(hs::kRegisteredMessage), hs::code::kShutdown, 0);
  EXPECT_TRUE(ended(server_));
  EXPECT_FALSE(ql::e2e::answerMessageBox(GetProcessId(server_), IDOK, 1000));
}

// HTML2TEXT as the print module runs it: a process, then the output file.
class HtmlToText : public ::testing::Test {
 protected:
  int run(const std::string& args) {
    HANDLE p = ql::standin::startProgramRetrying(ql::e2e::binDir() + "ql4html.exe", args);
    if (!p) return -1;
    WaitForSingleObject(p, 30000);
    DWORD code = 0;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return static_cast<int>(code);
  }
  TempDir dir_;
};

TEST_F(HtmlToText, WritesTheRenderedTextInAnsiWithCrLf) {
  ql::e2e::writeFile(dir_.file("mail.htm"),
                     "<html><head><title>T</title><style>p{color:red}</style></head><body>"
                     "<p>Gr&uuml;&szlig;e &euro; 5</p><p>zwei\nW&ouml;rter</p><ul><li>eins</li></ul>"
                     "<table><tr><td>A</td><td>B</td></tr></table><script>nicht()</script></body></html>");
  // a path with a blank, split by the system into two arguments
  CreateDirectoryA(dir_.file("Meine Post").c_str(), nullptr);
  CopyFileA(dir_.file("mail.htm").c_str(), dir_.file("Meine Post\\mail.htm").c_str(), FALSE);
  run("HTML2TEXT;" + dir_.file("Meine Post\\mail.htm") + ";" + dir_.file("mail.txt") + ";");
  const std::string text = ql::e2e::readFile(dir_.file("mail.txt"));
  EXPECT_EQ(text, "Gr\xFC\xDF" "e \x80 5\r\n\r\nzwei W\xF6rter\r\n\r\n\x95 eins\r\n\r\nA\tB\r\n") << text;
}

TEST_F(HtmlToText, NoOutputWithoutInputOrWithoutAWholeCommand) {
  ql::e2e::writeFile(dir_.file("da.htm"), "<p>da</p>");
  struct Case { std::string args; const char* out; };
  const Case cases[] = {
      {"HTML2TEXT;" + dir_.file("fehlt.htm") + ";" + dir_.file("a.txt") + ";", "a.txt"},
      {"HTML2TEXT;" + dir_.file("da.htm") + ";" + dir_.file("b.txt"), "b.txt"},  // no closing ";"
      {"HTML2TEXT;" + dir_.file("da.htm") + ";", ""},
      {"HTML2TXT;" + dir_.file("da.htm") + ";" + dir_.file("c.txt") + ";", "c.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 0) << c.args;
    if (*c.out) {
      EXPECT_EQ(GetFileAttributesA(dir_.file(c.out).c_str()), INVALID_FILE_ATTRIBUTES) << c.args;
    }
  }
  // a stale output of an earlier run is not left for the caller to read
  ql::e2e::writeFile(dir_.file("alt.txt"), "alter Text");
  run("HTML2TEXT;" + dir_.file("fehlt.htm") + ";" + dir_.file("alt.txt") + ";");
  EXPECT_EQ(GetFileAttributesA(dir_.file("alt.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  // the conversion itself works with the same paths
  run("HTML2TEXT;" + dir_.file("da.htm") + ";" + dir_.file("d.txt") + ";");
  EXPECT_EQ(ql::e2e::readFile(dir_.file("d.txt")), "da\r\n");
}

// Pictures for the reviewer: a newsletter (table layout, an inline PNG and JPEG, a web picture)
// and a plain mail, each in a mail window of the stand-in; and, with the PDF printer, the same
// mails as the control prints them (Wine 8 does not draw a child window of another process into
// its parent, so on screen the control's area stays empty there).
TEST_F(HtmlServerE2E, ScreenshotsOfHostedMails) {
  const std::string printer = ql::e2e::env("QL_PDF_PRINTER"), pdfDir = ql::e2e::env("QL_PDF_DIR");
  if (!printer.empty()) SetDefaultPrinterA(printer.c_str());
  const std::string mails = std::string(QL_HTML_FIXTURES) + "\\mails\\";
  struct Case { const char* file; const char* caption; const char* shot; };
  const Case cases[] = {{"newsletter.html", "Quillo Neuigkeiten - Nachricht", "ql4html_newsletter"},
                        {"plain.html", "Zahlen vom Quartal - Nachricht", "ql4html_plain"}};
  for (const Case& c : cases) {
    HtmlMailWindow window;
    ASSERT_GE(window.open(c.caption, 20, 20, 720, 560), 0);
    const std::string name = std::string(c.shot) + "-" + std::to_string(GetCurrentProcessId());
    CopyFileA((mails + c.file).c_str(), dir_.file(name + ".html").c_str(), FALSE);
    window.load(dir_.file(name + ".html"), {{mails, "banner.png", "banner.png", "<banner.png>"},
                                            {mails, "photo.jpg", "photo.jpg", "<photo.jpg>"}});
    ql::win::pumpFor([] { return false; }, 500);
    EXPECT_TRUE(ql::win::testing::saveScreenshot(c.shot)) << c.shot;
    if (!printer.empty() && !pdfDir.empty()) {
      window.copyData(hs::code::kPrint, "PRINT_LAST=1\r\n");
      const std::string pdf = waitForPdf(pdfDir, name);
      ASSERT_FALSE(pdf.empty()) << name;
      std::string bin = ql::e2e::binDir().substr(2);
      std::replace(bin.begin(), bin.end(), '\\', '/');
      const std::string png = bin + c.shot + "_gedruckt";
      EXPECT_TRUE(runUnix("/usr/bin/pdftoppm -r 80 -png -singlefile \"" + pdfDir + "/" + pdf + "\" \"" + png + "\"",
                          "Z:" + png + ".png"));
      DeleteFileA(("Z:" + pdfDir + "\\" + pdf).c_str());
    }
    window.destroyControl();
  }
}

}  // namespace
