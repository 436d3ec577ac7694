/*
 * Drives one printing session for a main window: the window given as `disable` stays disabled from
 * construction until `releaseMainWindow` or destruction re-enables it. `setUpPrinter` opens the
 * printer for a profile. `printDocument` lays out the pages with that profile and sends them to
 * the printer's DC while a progress window shows the page count. The flag `cancelled_` is shared
 * by reference between the host and its progress window, and the print loop checks it before each
 * page. `editProfile` and `preview` open the preview window with the host's directories.
 */
#include "print/print_host_win.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "classes/msgbox_win.h"
#include "print/page_painter_win.h"
#include "print/preview_window_win.h"
#include "print/prnt_texts.h"
#include "win/message_window_win.h"
#include "win/process_win.h"

namespace ql::print {

namespace {

constexpr int kIdProgressCancel = 100;

// "auf %s an %s" with the printer and its port.
std::string filled(std::string pattern, const std::string& first, const std::string& second) {
  // Fills the placeholders in order, at most two: "auf %s an %s" with "HP" and "LPT1:" gives "auf
  // HP an LPT1:". With only one "%s", `second` is dropped; with none, the pattern is returned
  // unchanged.
  for (const std::string* value : {&first, &second}) {
    auto at = pattern.find("%s");
    if (at == std::string::npos) break;
    pattern.replace(at, 2, *value);
  }
  return pattern;
}

}  // namespace

// The progress window while a document prints: the printer line, the page line and "&Abbrechen".
class ProgressWindow final : public win::MessageWindow {
 public:
  ProgressWindow(HWND owner, bool& cancelled) : cancelled_(cancelled) {
    create("QuilloPrintProgress", printText(kProgressTitle).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
           WS_EX_DLGMODALFRAME, 360, 150);
    if (!hwnd()) return;
    // Making `owner` the owner keeps the popup above it and lets it go with it.
    if (owner) SetWindowLongPtrA(hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    printerLine_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_ENDELLIPSIS, 10, 12, 330,
                                   18, hwnd(), nullptr, nullptr, nullptr);
    pageLine_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_CENTER, 10, 34, 330, 18, hwnd(), nullptr,
                                nullptr, nullptr);
    HWND cancel = CreateWindowExA(0, "BUTTON", printText(kCancelButton).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 130, 66, 96, 26, hwnd(),
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdProgressCancel)), nullptr, nullptr);
    for (HWND w : {printerLine_, pageLine_, cancel}) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // centred on the screen's work area
    RECT r{}, work{};
    GetWindowRect(hwnd(), &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Uses the measured window size, so for a 360-pixel-wide window on a work area from 0 to 1920,
    // x = (1920 − 360) / 2 = 780.
    SetWindowPos(hwnd(), nullptr, (work.left + work.right - (r.right - r.left)) / 2,
                 (work.top + work.bottom - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  void show(const std::string& printer, const std::string& port) {
    SetWindowTextA(printerLine_, filled(printText(kProgressPrinter), printer, port).c_str());
    ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd());
  }
  void page(int number, int count) {
    char text[160];
    // The pattern takes the 1-based page number; the total is appended after a space, so page 2 of
    // 5 ends in " 5".
    std::snprintf(text, sizeof text, printText(kProgressPage).c_str(), number);
    SetWindowTextA(pageLine_, (std::string(text) + " " + std::to_string(count)).c_str());
  }
  void hide() { ShowWindow(hwnd(), SW_HIDE); }

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Closing only sets the flag and returns, so the window survives to be hidden and reused; the
    // print loop does the stopping.
    if ((msg == WM_COMMAND && LOWORD(wParam) == kIdProgressCancel) || msg == WM_CLOSE) {
      cancelled_ = true;
      return 0;
    }
    return MessageWindow::onMessage(msg, wParam, lParam);
  }

 private:
  // Refers to the host's flag, which must outlive this window; the host's destructor destroys the
  // window first.
  bool& cancelled_;
  HWND printerLine_ = nullptr, pageLine_ = nullptr;
};

PrintHostWin::PrintHostWin(HWND disable, HWND owner, std::string printDir, std::string progDir)
    : disable_(disable), owner_(owner), printDir_(std::move(printDir)), progDir_(std::move(progDir)) {
  if (disable_) EnableWindow(disable_, FALSE);
}

PrintHostWin::~PrintHostWin() {
  progress_.reset();
  releaseMainWindow();
}

int PrintHostWin::message(const std::string& text, int style) {
  // Parents the box on whatever window is active, such as the preview, and falls back to the
  // owner.
  HWND active = GetActiveWindow();
  HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  int answer = classes::msgBox(text, style, kMessageTitle, active ? active : owner_, 0);
  SetCursor(before);
  return answer;
}

bool PrintHostWin::letMessagesThrough() {
  // A false result from `dispatchPending` counts as a cancel; the flag is never cleared, so a
  // later `printDocument` stops before its first page.
  if (!win::dispatchPending()) cancelled_ = true;
  return cancelled_;
}

bool PrintHostWin::setUpPrinter(const PrintProfile& profile, PageGeometry& paper, std::string& detail) {
  profile_ = profile;
  printer_ = std::make_unique<Printer>();
  if (!printer_->open(profile, detail)) {
    printer_.reset();
    return false;
  }
  paper = printer_->paper();
  return true;
}

bool PrintHostWin::printDocument(const PageDocument& doc, const std::string& documentName, std::string& errorText) {
  // Without an earlier `setUpPrinter`, the printer is opened with the stored profile, which is
  // default-constructed until `setUpPrinter` has run.
  if (!printer_) {
    std::string detail;
    PageGeometry paper;
    if (!setUpPrinter(profile_, paper, detail)) {
      errorText = printText(kPrinterSetupFailed) + "\r\n(" + detail + ")";
      return false;
    }
  }
  PageStyle style;
  style.page = pageWithMargins(printer_->paper(), profile_);
  style.font = profile_.font;
  style.lineSpace = profile_.lineSpace;
  std::vector<Page> pages = layoutPages(doc, style, measure_);

  if (!progress_) progress_ = std::make_unique<ProgressWindow>(owner_, cancelled_);
  progress_->show(printer_->name(), printer_->port());

  HDC dc = printer_->dc();
  std::wstring name = ansiToWide(documentName);
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = name.c_str();
  auto fail = [&](bool started) {
    // Reads the error code before `AbortDoc` can overwrite it.
    errorText = win::systemErrorText(GetLastError());
    if (started) AbortDoc(dc);
    progress_->hide();
    return false;
  };
  // No page has started yet, so there is nothing to abort.
  if (StartDocW(dc, &info) <= 0) return fail(false);
  PagePainter painter(style, measure_);
  DeviceMapping mapping = printerMapping(dc);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    progress_->page(static_cast<int>(i + 1), static_cast<int>(pages.size()));
    if (letMessagesThrough()) {
      // the user's cancel: no error, and the run stops at its next look
      AbortDoc(dc);
      progress_->hide();
      return true;
    }
    if (StartPage(dc) <= 0) return fail(true);
    painter.paint(dc, pages[i], mapping);
    if (EndPage(dc) <= 0) return fail(true);
  }
  // After a failed `EndDoc` the job is no longer open, so it is not aborted.
  if (EndDoc(dc) <= 0) return fail(false);
  progress_->hide();
  return true;
}

bool PrintHostWin::changeDirectory(const std::string& dir) { return SetCurrentDirectoryA(dir.c_str()) != 0; }

void PrintHostWin::releaseMainWindow() {
  if (released_) return;
  released_ = true;
  // Runs only once, whether reached from `editProfile` or from the destructor.
  if (disable_) EnableWindow(disable_, TRUE);
  if (owner_) {
    SetForegroundWindow(owner_);
    SetFocus(owner_);
  }
}

void PrintHostWin::editProfile(const std::string& profileName, const ComposeContext& ctx) {
  showPreview(owner_, {PreviewMode::EditProfile, printDir_, progDir_, profileName, ctx, {}});
  // Editing mode returns nothing, so the result is ignored and the main window is handed back
  // right away; `preview` leaves that to its caller or the destructor.
  releaseMainWindow();
}

std::optional<PrintProfile> PrintHostWin::preview(const std::string& profileName, const ComposeContext& ctx) {
  return showPreview(owner_, {PreviewMode::Preview, printDir_, progDir_, profileName, ctx, {}});
}

}  // namespace ql::print
