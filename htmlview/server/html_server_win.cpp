/*
 * Hosts HTML display controls in hidden windows for a main program, which drives them with one
 * registered window message and WM_COPYDATA. A hidden application window owns a hidden form, and
 * formProc creates and destroys ServerControl objects when asked. Each control wraps an HtmlView
 * window whose window procedure it replaces, so keys, the wheel, right clicks and link clicks go
 * back as notifications to the window named at creation. A control keeps its HTML bytes, charset
 * and title, so charset changes and printing reuse them. A flag set on WM_NCDESTROY lets a control
 * whose window was destroyed from outside skip its own teardown.
 */
#include "htmlview/server/html_server_win.h"

#include <windowsx.h>
#include <winspool.h>

#include <vector>

#include "base/files.h"
#include "htmlview/html_view_win.h"
#include "htmlview/print_win.h"

namespace ql::htmlserver {
namespace {

constexpr char kFormClass[] = "TformHTML";
constexpr char kAppClass[] = "Ql4HtmlApplication";

// GetKeyState is negative while a key is held, so each held key adds its bit.
int modifiers() {
  int m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= kShift;
  if (GetKeyState(VK_CONTROL) < 0) m |= kCtrl;
  if (GetKeyState(VK_MENU) < 0) m |= kAlt;
  return m;
}

// A Windows colour value (0x00BBGGRR, or a system colour 0x80000000 + index) as 0xRRGGBB.
std::uint32_t rgbOf(std::int64_t value) {
  auto v = static_cast<std::uint32_t>(value);
  // A high byte of 0x80 marks a system colour whose index is the low byte, looked up with
  // GetSysColor; otherwise the low three bytes are a COLORREF. COLORREF 0x0000FF (red) comes out
  // as 0xFF0000.
  COLORREF c = (v & 0xFF000000u) == 0x80000000u ? GetSysColor(static_cast<int>(v & 0xFF)) : (v & 0xFFFFFFu);
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

std::string fileNameOf(const std::string& path) {
  // Cuts after the last backslash, slash or colon, so "C:\mail\a.htm" gives "a.htm"; a name with
  // none of them is returned whole.
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The printer jobs go to: the default one, else the first the system knows.
std::string printerName() {
  char name[512] = {};
  DWORD size = sizeof name;
  if (GetDefaultPrinterA(name, &size) && name[0]) return name;
  DWORD needed = 0, count = 0;
  // The first call passes no buffer and only learns how many bytes the level-4 list needs.
  EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
  if (!needed) return {};
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed,
                     &count) || count == 0)
    return {};
  // The name of the first printer listed.
  return reinterpret_cast<PRINTER_INFO_4A*>(buffer.data())->pPrinterName;
}

}  // namespace

std::string programDirectory() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir = path;
  // The trailing backslash is kept; a path with none gives an empty string, since npos + 1 is 0.
  dir.erase(dir.find_last_of('\\') + 1);
  return dir;
}

// One display control: the engine's HtmlView window, subclassed for the protocol.
class ServerControl {
 public:
  ServerControl(HtmlServer& server, int id, HWND notify) : server_(server), id_(id), notify_(notify) {}
  // Detaches, so a control dropped from the map takes its window and pictures with it.
  ~ServerControl() { detach(); }

  bool create(HWND parent) {
    RECT r{0, 0, 300, 200};
    hwnd_ = html::HtmlView::create(parent, id_, r, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 0);
    view_ = html::HtmlView::of(hwnd_);
    if (!view_) return false;
    // The window text and both properties are set before the window procedure is replaced, because
    // proc finds this object only through the "ql4html_control" property.
    SetWindowTextA(hwnd_, controlText(id_).c_str());
    SetPropA(hwnd_, kControlProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id_)));
    SetPropA(hwnd_, "ql4html_control", reinterpret_cast<HANDLE>(this));
    html::StyleDefaults d = view_->defaults();
    // Page colours start as the system window colours, passed through rgbOf's system-colour form.
    d.background = rgbOf(0x80000000LL | COLOR_WINDOW);
    d.color = rgbOf(0x80000000LL | COLOR_WINDOWTEXT);
    view_->setDefaults(d);
    view_->setLinkHandler([this](const html::Link& link) { onLink(link); });
    // The previous procedure is kept, so unhandled messages still reach the HtmlView and detach
    // can restore it.
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ServerControl::proc)));
    return true;
  }

  // False once the window is gone, also when the main program's window took it along.
  bool alive() const { return hwnd_ && !gone_; }

  // Before the window goes: the properties are removed, the pictures freed.
  void detach() {
    // Returns at once for a control never created, already detached or destroyed with its parent,
    // so the destructor can run it again after destroyControl.
    if (!alive()) return;
    RemovePropA(hwnd_, kControlProperty);
    RemovePropA(hwnd_, "ql4html_control");
    // The original procedure is restored before DestroyWindow, so the destroy messages no longer
    // reach this object.
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    // Frees the pictures' DIB sections while the view still exists.
    view_->pictures().clear();
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<ServerControl*>(GetPropA(hwnd, "ql4html_control"));
    // Messages arriving after the property is removed go straight to DefWindowProc.
    if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return self->onMessage(msg, wParam, lParam);
  }

  LRESULT original(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(original_, hwnd_, msg, wParam, lParam);
  }

  void showHtml(const std::string& html) {
    bytes_ = html;
    view_->setHtml(bytes_, "utf-8");
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The window is being destroyed from outside: marking it gone makes a later detach do nothing,
    // and the message still goes on so the HtmlView can clean up.
    if (msg == WM_NCDESTROY) {
      gone_ = true;
      RemovePropA(hwnd_, kControlProperty);
      RemovePropA(hwnd_, "ql4html_control");
      return original(msg, wParam, lParam);
    }
    // The registered message has no fixed value, so it cannot be a case label below.
    if (msg == server_.message()) {
      if (debug_) showHtml(debugMessageHtml(msg, wParam, lParam));
      onRequest(static_cast<int>(wParam), lParam);
      return 0;
    }
    switch (msg) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        int mods = modifiers();
        // lParam packs the modifier bits into the high word and the key code into the low word;
        // the notification is posted, so the key is handled without waiting for the main program.
        PostMessageA(notify_, server_.message(), code::kKeyDown, mods * 65536 + static_cast<LPARAM>(wParam & 0xFFFF));
        // C and Insert are always swallowed and never reach the view, but the notification above
        // has already gone out.
        if (wParam == 'C' || wParam == VK_INSERT) {
          // only Ctrl alone copies (Ctrl+Shift+C is a key of the main program's)
          if (mods == kCtrl) view_->copy();
          return 0;
        }
        if (msg == WM_SYSKEYDOWN) break;
        return original(msg, wParam, lParam);
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        PostMessageA(notify_, server_.message(), code::kKeyUp, modifiers() * 65536 + static_cast<LPARAM>(wParam & 0xFFFF));
        if (msg == WM_SYSKEYUP) break;
        return original(msg, wParam, lParam);
      case WM_RBUTTONDOWN:
        PostMessageA(notify_, server_.message(), code::kRightClick, 0);
        return 0;
      case WM_MOUSEWHEEL: {
        int delta = GET_WHEEL_DELTA_WPARAM(wParam);
        if (debug_)
          showHtml(debugWheelHtml(msg, GET_KEYSTATE_WPARAM(wParam), delta, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        // The size of the delta is not used: 120 and 360 both become a single arrow key.
        if (delta == 0) return 0;
        // one arrow key a message, as the main program's mail windows scroll
        return original(WM_KEYDOWN, delta > 0 ? VK_UP : VK_DOWN, 0);
      }
      case WM_COPYDATA: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds) return 0;
        auto request = static_cast<int>(cds->dwData);
        std::vector<std::string> lines = requestLines(static_cast<const char*>(cds->lpData), cds->cbData);
        bool handled = true;
        if (request == code::kLoad) load(lines);
        else if (request == code::kPrint) print(lines);
        else if (request == code::kColours) colours(lines);
        else handled = false;
        if (handled && debug_) showHtml(debugCopyDataHtml(msg, wParam, cds->dwData));
        // TRUE tells the sender that the request was taken; unknown request codes return FALSE.
        return handled;
      }
      default:
        break;
    }
    return original(msg, wParam, lParam);
  }

  void onRequest(int request, LPARAM lParam) {
    switch (request) {
      case code::kBeep: MessageBeep(MB_OK); break;
      case code::kSelectAll: view_->selectAll(); break;
      case code::kCopy:
        // the clipboard is emptied even when nothing is selected
        if (!view_->copy() && OpenClipboard(hwnd_)) {
          EmptyClipboard();
          CloseClipboard();
        }
        break;
      case code::kShow: ShowWindow(hwnd_, lParam > 0 ? SW_SHOW : SW_HIDE); break;
      case code::kCharset:
        // Only the low byte of lParam picks the charset, and the bytes shown are parsed again with
        // it.
        charset_ = charsetLabelOf(static_cast<int>(lParam & 0xFF));
        if (!bytes_.empty()) view_->setHtml(bytes_, charset_);
        break;
      case code::kImages: view_->setShowPictures(lParam > 0); break;
      case code::kDebug: debug_ = lParam > 0; break;
      default: break;
    }
  }

  void load(const std::vector<std::string>& lines) {
    if (lines.empty()) {
      MessageBeep(MB_OK);
      return;
    }
    LoadRequest r = parseLoadRequest(lines, server_.programDir());
    // A missing or unreadable source, or one with no name, beeps and leaves the page and pictures
    // as they were.
    if (r.source.empty() || !fileExists(r.source)) {
      MessageBeep(MB_OK);
      return;
    }
    FileReadResult file = readWholeFile(r.source);
    if (!file.ok) {
      MessageBeep(MB_OK);
      return;
    }
    // only the pictures of the request: nothing else is read, nothing fetched
    html::PictureSet& set = view_->pictures();
    // An earlier load's pictures are dropped first; unreadable or undecodable picture files are
    // skipped without a beep.
    set.clear();
    for (const PictureEntry& p : r.pictures) {
      FileReadResult picture = readWholeFile(p.path());
      if (picture.ok) set.add(p.contentId, picture.bytes);
    }
    // Kept so that charset changes and printing can parse the same bytes again.
    bytes_ = std::move(file.bytes);
    title_ = fileNameOf(r.source);
    view_->setHtml(bytes_, charset_);
  }

  void print(const std::vector<std::string>& lines) {
    PrintSettings s = parsePrintRequest(lines);
    html::PrintRequest request;
    // centimetres to whole millimetres
    auto mm = [](double cm) { return cm <= 0 ? 0 : static_cast<int>(cm * 10 + 0.5); };
    request.margins = {mm(s.marginLeft), mm(s.marginTop), mm(s.marginRight), mm(s.marginBottom)};
    request.firstPage = s.firstPage;
    request.lastPage = s.lastPage;
    request.defaults = view_->defaults();
    // Pictures are printed only when the display is showing them.
    request.pictures = view_->showPictures() ? &view_->pictures() : nullptr;
    std::string printer = printerName();
    if (printer.empty()) return;
    // No printer or no DC ends the request silently, and the print's result is not reported back.
    HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
    if (!dc) return;
    std::string title = title_.empty() ? controlText(id_) : title_;
    html::printHtmlToPrinter(dc, bytes_, charset_, title.c_str(), request);
    DeleteDC(dc);
  }

  void colours(const std::vector<std::string>& lines) {
    ColourSettings c = parseColourRequest(lines);
    html::StyleDefaults d = view_->defaults();
    // Only colours the request carries change; the others keep their current values.
    if (c.background) d.background = rgbOf(*c.background);
    if (c.fontColor) d.color = rgbOf(*c.fontColor);
    if (c.hotSpotColor) d.linkColor = rgbOf(*c.hotSpotColor);
    // the display has no hover or visited state of links: those two are kept, not shown
    if (c.overLinkColor) overLinkColor_ = rgbOf(*c.overLinkColor);
    if (c.visitedLinkColor) visitedLinkColor_ = rgbOf(*c.visitedLinkColor);
    view_->setDefaults(d);
  }

  void onLink(const html::Link& link) {
    // Anchors within the page scroll the view and are not reported.
    if (!link.href.empty() && link.href[0] == '#') {
      view_->scrollToAnchor(link.href.substr(1));
      return;
    }
    std::string text = linkNotification(link.href, link.text);
    COPYDATASTRUCT cds{};
    cds.dwData = code::kLinkClicked;
    cds.cbData = static_cast<DWORD>(text.size());
    cds.lpData = text.data();
    // SendMessage waits for the receiver, so text lives while lpData is read; wParam names the
    // sending control window.
    SendMessageA(notify_, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd_), reinterpret_cast<LPARAM>(&cds));
  }

  HtmlServer& server_;
  int id_;
  HWND notify_;
  HWND hwnd_ = nullptr;
  html::HtmlView* view_ = nullptr;
  WNDPROC original_ = nullptr;
  bool debug_ = false;
  bool gone_ = false;
  std::string bytes_, charset_, title_;
  std::uint32_t overLinkColor_ = 0, visitedLinkColor_ = 0;
};

HtmlServer::HtmlServer(bool viewMode) : viewMode_(viewMode), programDir_(programDirectory()) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // The application window needs only its class; DefWindowProc answers all its messages.
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = kAppClass;
  RegisterClassExA(&wc);
  wc.lpfnWndProc = formProc;
  wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
  wc.lpszClassName = kFormClass;
  RegisterClassExA(&wc);
  // A zero-size tool-window popup, kept off the taskbar, that owns the form.
  app_ = CreateWindowExA(WS_EX_TOOLWINDOW, kAppClass, kAppTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                         nullptr);
  if (app_ && viewMode_) SetPropA(app_, kAppProperty, reinterpret_cast<HANDLE>(1));
  // The form lies off screen at zero size; this is the creation parameter formProc stores on
  // WM_NCCREATE.
  form_ = CreateWindowExA(WS_EX_TOOLWINDOW, kFormClass, kFormCaption, WS_POPUP | WS_CAPTION, -100, -100, 0, 0, app_,
                          nullptr, instance, this);
  if (!form_) return;
  SetPropA(form_, kMainProperty, reinterpret_cast<HANDLE>(1));
  // Until message_ is set here, formProc answers none of the protocol.
  message_ = RegisterWindowMessageA(kRegisteredMessage);
  hideWindows();
}

HtmlServer::~HtmlServer() {
  // Controls are detached while the form, their parent, still exists.
  for (auto& [id, c] : controls_) c->detach();
  controls_.clear();
  if (form_) {
    RemovePropA(form_, kMainProperty);
    DestroyWindow(form_);
  }
  if (app_) {
    RemovePropA(app_, kAppProperty);
    DestroyWindow(app_);
  }
}

void HtmlServer::hideWindows() {
  for (HWND w : {app_, form_}) {
    if (!w) continue;
    // WS_EX_TOOLWINDOW keeps these windows off the taskbar; createControl calls this again after
    // each new control.
    ShowWindow(w, SW_HIDE);
    SetWindowLongPtrA(w, GWL_EXSTYLE, GetWindowLongPtrA(w, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  }
}

int HtmlServer::createControl(HWND notify) {
  // The id advances only when creation succeeds, so a failed attempt uses no number; -1 reports
  // the failure.
  int id = nextId_;
  auto control = std::make_unique<ServerControl>(*this, id, notify);
  if (!control->create(form_)) return -1;
  controls_[id] = std::move(control);
  ++nextId_;
  hideWindows();
  return id;
}

void HtmlServer::destroyControl(int id) {
  auto it = controls_.find(id);
  // Unknown or already destroyed ids are ignored.
  if (it == controls_.end()) return;
  it->second->detach();
  controls_.erase(it);
}

void HtmlServer::shutdown() {
  std::vector<int> live;
  // Controls whose windows were destroyed from outside are left out of the shutdown text.
  for (auto& [id, c] : controls_)
    if (c->alive()) live.push_back(id);
  std::string text = shutdownText(live);
  for (auto& [id, c] : controls_) c->detach();
  controls_.clear();
  // The box appears after every control is gone; its answer is not used and the quit message is
  // posted either way.
  if (!text.empty()) MessageBoxA(nullptr, text.c_str(), kShutdownTitle, MB_OKCANCEL);
  PostQuitMessage(0);
}

bool HtmlServer::htmlToText(const std::string& input, const std::string& output) {
  // no output without input: an older file of the same name is not left for the caller either
  char full[MAX_PATH] = {};
  // GetFullPathNameA returns 0 on failure, so an input that cannot be resolved or does not exist
  // fails before reading.
  bool ok = GetFullPathNameA(input.c_str(), MAX_PATH, full, nullptr) && fileExists(full);
  FileReadResult file;
  if (ok) file = readWholeFile(full);
  ok = ok && file.ok;
  if (ok) {
    // A child of the hidden form without WS_VISIBLE, never shown, used only to lay out and select
    // the text.
    HWND hwnd = html::HtmlView::create(form_, 1, RECT{0, 0, 800, 600}, WS_CHILD, 0);
    html::HtmlView* view = html::HtmlView::of(hwnd);
    ok = view != nullptr;
    if (ok) {
      view->setHtml(file.bytes);
      view->selectAll();
      // An empty result from writeWholeFile counts as success.
      ok = writeWholeFile(output, ansiLinesCrLf(view->selectedText())).empty();
    }
    if (hwnd) DestroyWindow(hwnd);
  }
  if (!ok) DeleteFileA(output.c_str());
  return ok;
}

LRESULT CALLBACK HtmlServer::formProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // WM_NCCREATE brings the creation parameter; storing it here lets every later message find the
    // server.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<HtmlServer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && self->message_ && msg == self->message_) {
    switch (static_cast<int>(wParam)) {
      case code::kBeep: MessageBeep(MB_OK); return 0;
      case code::kDestroy: self->destroyControl(static_cast<int>(lParam)); return 0;
      // The new id, or -1, goes back as the message's result.
      case code::kCreate: return self->createControl(reinterpret_cast<HWND>(lParam));
      case code::kShutdown: self->shutdown(); return 0;
      default: return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace ql::htmlserver
