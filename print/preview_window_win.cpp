#include "print/preview_window_win.h"

#include <cderr.h>
#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "classes/modal_form_win.h"
#include "classes/window_position_win.h"
#include "maildriver/mailfile/mail_file_reader.h"
#include "print/page_painter_win.h"
#include "print/print_run.h"
#include "print/prnt_texts.h"

namespace ql::print {
namespace {

HINSTANCE thisModule() { return GetModuleHandleA(nullptr); }

// One page recorded as an enhanced metafile of the paper's size; its logical units are twips, so
// the painter draws it as on a printer of 1440 dots per inch.
HENHMETAFILE recordPage(const Page& page, const PageStyle& style, const PagePainter& painter) {
  HDC screen = GetDC(nullptr);
  RECT frame{0, 0, MulDiv(style.page.width, 2540, 1440), MulDiv(style.page.height, 2540, 1440)};  // 0.01 mm
  HDC dc = CreateEnhMetaFileA(screen, nullptr, &frame, "Quillo\0Seite\0\0");
  ReleaseDC(nullptr, screen);
  if (!dc) return nullptr;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  painter.paint(dc, page, DeviceMapping{});
  return CloseEnhMetaFile(dc);
}

// ---- the print area: pages as metafiles, a navigation bar, zoom ----

enum class Zoom { WholePage, PageWidth, TwoPages, Thumbnails };
constexpr int kBarHeight = 18;

class PrintView {
 public:
  static HWND create(HWND parent, int id) {
    WNDCLASSEXA wc{};
    if (!GetClassInfoExA(thisModule(), kPrintViewClass, &wc)) {
      wc.cbSize = sizeof wc;
      wc.style = CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = &PrintView::proc;
      wc.hInstance = thisModule();
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
      wc.lpszClassName = kPrintViewClass;
      RegisterClassExA(&wc);
    }
    auto* self = new PrintView;
    return CreateWindowExA(WS_EX_CLIENTEDGE, kPrintViewClass, "",
                           WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 100, 100,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), thisModule(), self);
  }
  static PrintView* of(HWND w) { return reinterpret_cast<PrintView*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

  // Takes the metafiles; shows page 1.
  void setPages(std::vector<HENHMETAFILE> pages, int paperWidth, int paperHeight, const std::string& navText,
                const std::string& documentName) {
    clear();
    pages_ = std::move(pages);
    paperW_ = paperWidth;
    paperH_ = paperHeight;
    navText_ = navText;
    SetWindowTextA(hwnd_, documentName.c_str());
    current_ = 0;
    scroll_ = 0;
    update();
  }

 private:
  ~PrintView() { clear(); }
  void clear() {
    for (auto p : pages_) DeleteEnhMetaFile(p);
    pages_.clear();
  }
  HWND button(const char* text, int id, int x, int w) {
    HWND b = CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 2, w, kBarHeight - 4, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), thisModule(), nullptr);
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return b;
  }
  void onCreate() {
    button("|<", kIdFirstPage, 4, 22);
    button("<", kIdPrevPage, 27, 22);
    button(">", kIdNextPage, 50, 22);
    button(">|", kIdLastPage, 73, 22);
    button("Zoom", kIdZoom, 100, 60);
  }
  int count() const { return static_cast<int>(pages_.size()); }
  RECT area() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    r.top += kBarHeight + 2;
    return r;
  }
  // Page size in pixels for the zoom, and how many pages stand side by side.
  void pageBox(int& w, int& h, int& perRow) const {
    const RECT a = area();
    const int aw = std::max<int>(1, a.right - a.left - 16), ah = std::max<int>(1, a.bottom - a.top - 16);
    perRow = 1;
    w = aw;
    switch (zoom_) {
      case Zoom::PageWidth:
        w = aw;
        break;
      case Zoom::TwoPages:
        perRow = 2;
        w = std::min(aw / 2 - 4, MulDiv(ah, paperW_, paperH_));
        break;
      case Zoom::Thumbnails:
        perRow = 4;
        w = aw / 4 - 8;
        break;
      case Zoom::WholePage:
        w = std::min(aw, MulDiv(ah, paperW_, paperH_));
        break;
    }
    w = std::max(w, 8);
    h = MulDiv(w, paperH_, paperW_);
  }
  int contentHeight() const {
    int w, h, perRow;
    pageBox(w, h, perRow);
    if (zoom_ == Zoom::Thumbnails) return 8 + ((count() + perRow - 1) / perRow) * (h + 8);
    return h + 16;
  }
  void update() {
    const RECT a = area();
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    si.nMax = contentHeight() - 1;
    si.nPage = static_cast<UINT>(std::max<int>(0, a.bottom - a.top));
    scroll_ = std::clamp(scroll_, 0, std::max(0, si.nMax - static_cast<int>(si.nPage)));
    si.nPos = scroll_;
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }
  void drawPage(HDC dc, int index, int x, int y, int w, int h) {
    RECT r{x, y, x + w, y + h};
    RECT shadow{x + 3, y + 3, x + w + 3, y + h + 3};
    FillRect(dc, &shadow, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (index < count()) PlayEnhMetaFile(dc, pages_[static_cast<std::size_t>(index)], &r);
  }
  void paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT c;
    GetClientRect(hwnd_, &c);
    RECT bar{0, 0, c.right, kBarHeight + 2};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    const std::string text = navText_ + printText(kPageWord) + " " + std::to_string(count() ? current_ + 1 : 0) + " " +
                             printText(kDocOf) + " " + std::to_string(count());
    RECT tr{222, 2, c.right - 4, kBarHeight};
    DrawTextA(dc, text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    const RECT a = area();
    HRGN clip = CreateRectRgn(a.left, a.top, a.right, a.bottom);
    SelectClipRgn(dc, clip);
    int w, h, perRow;
    pageBox(w, h, perRow);
    const int aw = a.right - a.left;
    if (zoom_ == Zoom::Thumbnails) {
      for (int i = 0; i < count(); ++i) {
        const int x = 8 + (i % perRow) * (w + 8), y = a.top + 8 + (i / perRow) * (h + 8) - scroll_;
        drawPage(dc, i, x, y, w, h);
      }
    } else {
      const int shown = zoom_ == Zoom::TwoPages ? 2 : 1;
      const int total = shown * w + (shown - 1) * 8;
      int x = std::max(8, (aw - total) / 2);
      for (int i = 0; i < shown && current_ + i < std::max(1, count()); ++i, x += w + 8)
        drawPage(dc, current_ + i, x, a.top + 8 - scroll_, w, h);
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    EndPaint(hwnd_, &ps);
  }
  void go(int page) {
    if (!count()) return;
    const int to = std::clamp(page, 0, count() - 1);
    if (to == current_) {
      MessageBeep(MB_OK);
      return;
    }
    current_ = to;
    scroll_ = 0;
    update();
  }
  void zoomMenu() {
    HMENU m = CreatePopupMenu();
    const char* items[] = {"Ganze &Seite", "Seiten&breite", "&Zwei Seiten", "&Thumbnail"};
    for (int i = 0; i < 4; ++i)
      AppendMenuA(m, MF_STRING | (static_cast<int>(zoom_) == i ? MF_CHECKED : 0), kIdZoomPage + i, items[i]);
    RECT r;
    GetWindowRect(GetDlgItem(hwnd_, kIdZoom), &r);
    const int cmd = TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, hwnd_, nullptr);
    DestroyMenu(m);
    if (cmd >= kIdZoomPage && cmd <= kIdZoomThumb) setZoom(static_cast<Zoom>(cmd - kIdZoomPage));
  }
  void setZoom(Zoom z) {
    zoom_ = z;
    scroll_ = 0;
    update();
  }
  void scroll(int code) {
    const RECT a = area();
    const int pageStep = a.bottom - a.top;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd_, SB_VERT, &si);
    switch (code) {
      case SB_LINEUP: scroll_ -= 20; break;
      case SB_LINEDOWN: scroll_ += 20; break;
      case SB_PAGEUP: scroll_ -= pageStep; break;
      case SB_PAGEDOWN: scroll_ += pageStep; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: scroll_ = si.nTrackPos; break;
      default: return;
    }
    update();
  }
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_CREATE: onCreate(); return 0;
      case WM_PAINT: paint(); return 0;
      case WM_SIZE: update(); return 0;
      case WM_VSCROLL: scroll(LOWORD(wParam)); return 0;
      case WM_MOUSEWHEEL: scroll(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN); return 0;
      case WM_CONTEXTMENU: zoomMenu(); return 0;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case kIdFirstPage: go(0); return 0;
          case kIdPrevPage: go(current_ - 1); return 0;
          case kIdNextPage: go(current_ + 1); return 0;
          case kIdLastPage: go(count() - 1); return 0;
          case kIdZoom: zoomMenu(); return 0;
          default:
            if (LOWORD(wParam) >= kIdZoomPage && LOWORD(wParam) <= kIdZoomThumb)
              setZoom(static_cast<Zoom>(LOWORD(wParam) - kIdZoomPage));
            return 0;
        }
      case kViewPageCount: return count();
      case kViewCurrentPage: return current_;
      case kViewPageMetafile:
        if (static_cast<int>(wParam) >= count()) return 0;
        return reinterpret_cast<LRESULT>(CopyEnhMetaFileA(pages_[wParam], nullptr));
    }
    return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
      auto* self = static_cast<PrintView*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
      self->hwnd_ = w;
      SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    PrintView* self = of(w);
    if (!self) return DefWindowProcA(w, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(w, GWLP_USERDATA, 0);
      delete self;
      return DefWindowProcA(w, msg, wParam, lParam);
    }
    return self->handle(msg, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  std::vector<HENHMETAFILE> pages_;
  int paperW_ = 11906, paperH_ = 16838;
  int current_ = 0, scroll_ = 0;
  Zoom zoom_ = Zoom::WholePage;
  std::string navText_;
};

using Form = classes::ModalForm;

// ---- frmFHConfig ----

constexpr UINT kCentreOnScreen = WM_APP + 2;

class HeadlineDialog : public Form {
 public:
  HeadlineDialog(std::string& headline, std::string& footer) : headline_(headline), footer_(footer) {}

  bool run(HWND owner) {
    if (!createForm(owner, "Kopf- und Fu\xdfzeile konfigurieren", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0)) return false;
    group(8, "Kopfzeile", kIdHeadStandard, headline_);
    group(98, "Fu\xdfzeile", kIdFootStandard, footer_);
    addControl("Button", "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 196, 192, 84, 24);
    addControl("Button", "&Abbrechen", WS_TABSTOP, IDCANCEL, 286, 192, 84, 24);
    sizeClient(378, 224);
    PostMessageA(hwnd(), kCentreOnScreen, 0, 0);
    runModal(item(headline_.empty() ? kIdHeadStandard : kIdHeadText));
    return result_;
  }

 private:
  // A frame with "&Standard"/"&Frei" and the pattern's text box; ids: standard, free, text.
  void group(int y, const char* title, int firstId, const std::string& pattern) {
    addControl("Button", title, BS_GROUPBOX, 0, 8, y, 362, 84);
    addControl("Button", "&Standard", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, firstId, 20, y + 20, 110, 20);
    addControl("Button", "&Frei", BS_AUTORADIOBUTTON, firstId + 1, 140, y + 20, 110, 20);
    addControl("Edit", pattern, ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, firstId + 2, 20, y + 48, 338, 22,
               WS_EX_CLIENTEDGE);
    setChecked(pattern.empty() ? firstId : firstId + 1, true);
  }
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kCentreOnScreen) {
      // centred on the screen, wherever its owner stands
      classes::centreOnOwner(hwnd(), nullptr);
      return 0;
    }
    if (msg == WM_COMMAND) {
      switch (LOWORD(wParam)) {
        case IDOK:
          headline_ = patternChosen(checked(kIdHeadFree), textOf(kIdHeadText));
          footer_ = patternChosen(checked(kIdFootFree), textOf(kIdFootText));
          result_ = true;
          close();
          return 0;
        case IDCANCEL:
          result_ = false;
          close();
          return 0;
        case kIdHeadText:
        case kIdFootText:
          // typing a pattern chooses "&Frei"
          if (HIWORD(wParam) == EN_CHANGE && GetFocus() == item(LOWORD(wParam))) {
            const int base = LOWORD(wParam) - 2;
            setChecked(base, false);
            setChecked(base + 1, true);
          }
          return 0;
      }
    }
    return Form::onMessage(msg, wParam, lParam);
  }
  std::string& headline_;
  std::string& footer_;
  bool result_ = false;
};

// ---- frmPreview ----

constexpr UINT kPlaceWindow = WM_APP + 1;
constexpr const char* kCopiesProcProp = "ql_print_copies_proc";

LRESULT CALLBACK copiesProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(edit, kCopiesProcProp));
  if (msg == WM_CHAR) {
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const auto length = static_cast<std::size_t>(GetWindowTextLengthA(edit));
    if (!copiesKeyAccepted(static_cast<char>(wParam), length, to > from)) {
      MessageBeep(MB_OK);
      return 0;
    }
  }
  if (msg == WM_NCDESTROY) RemovePropA(edit, kCopiesProcProp);
  return CallWindowProcA(old, edit, msg, wParam, lParam);
}

class PreviewWindow : public Form {
 public:
  explicit PreviewWindow(const PreviewSetup& s) : setup_(s) {
  }

  std::optional<PrintProfile> run(HWND owner) {
    if (!createForm(owner, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                    0))
      return std::nullopt;
    if (setup_.mode == PreviewMode::Preview) jobs_ = jobFilesIn(setup_.printDir);
    build();
    profiles_ = profileNamesIn(fileNamesIn(setup_.printDir));
    for (const auto& n : profiles_) SendMessageA(item(kIdProfile), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    const std::size_t index = profileIndex(profiles_, setup_.profileName);
    setComboIndex(kIdProfile, static_cast<int>(index));
    loadProfileNamed(profiles_[index]);
    readPlacement();
    PostMessageA(hwnd(), kPlaceWindow, 0, 0);
    runModal(item(setup_.mode == PreviewMode::Preview ? kIdPrint : kIdSave));
    return chosen_;
  }

 private:
  static constexpr int kDesignW = 760, kDesignH = 480;

  int tw(int twips) const { return classes::twipsX(twips); }
  int th(int twips) const { return classes::twipsY(twips); }
  int panelLeft(int width) const { return width - tw(2055) - 4; }
  static constexpr int kPanelW = 134;

  void build() {
    PrintView::create(hwnd(), kIdView);
    const int x = panelLeft(kDesignW);
    addControl("Static", "&Profil", 0, 0, x, 8, kPanelW, 16);
    combo(kIdProfile, x, 24, kPanelW, {});
    addControl("Button", "&Drucker einrichten", WS_TABSTOP, kIdPrinter, x, 54, kPanelW, 24);
    addControl("Button", "S&eite einrichten", WS_TABSTOP, kIdMargins, x, 82, kPanelW, 24);
    addControl("Button", "Layout", BS_GROUPBOX, kIdLayoutFrame, x - 2, 112, kPanelW + 4, 252);
    const int ix = x + 5, iw = kPanelW - 9;
    addControl("Button", "S&chrift", WS_TABSTOP, kIdFont, ix, 130, iw, 24);
    addControl("Static", "Zeilena&bstand", 0, 0, ix, 160, iw, 16);
    combo(kIdLineSpace, ix, 176, iw, lineSpaceTexts());
    addControl("Static", "&Header", 0, 0, ix, 204, iw, 16);
    combo(kIdHeader, ix, 220, iw, headerModeTexts());
    const char* boxes[] = {"&Kopfzeile", "&Fu\xdfzeile", "Anlagen an&zeigen", "Immer als Te&xt"};
    for (int i = 0; i < 4; ++i)
      addControl("Button", boxes[i], BS_AUTOCHECKBOX | WS_TABSTOP, kIdHeadline + i, ix, 250 + i * 20, iw, 18);
    addControl("Button", "Kopf-/Fu\xdfzei&le ...", WS_TABSTOP, kIdConfigFH, ix, 332, iw, 24);
    addControl("Static", "K&opien", 0, 0, x, 377, 60, 16);
    HWND copies = addControl("Edit", "", ES_AUTOHSCROLL | WS_TABSTOP, kIdCopies, x + 64, 374, 32, 22, WS_EX_CLIENTEDGE);
    SendMessageA(copies, EM_LIMITTEXT, 2, 0);
    SetPropA(copies, kCopiesProcProp,
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(copies, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&copiesProc))));
    addControl("Button", "&Abbrechen", WS_TABSTOP, kIdCancel, x, 0, kPanelW, 24);
    addControl("Button", "&Drucken", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdPrint, x, 0, kPanelW, 24);
    addControl("Button", "&Speichern", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdSave, x, 0, kPanelW, 24);
    ShowWindow(item(setup_.mode == PreviewMode::Preview ? kIdSave : kIdPrint), SW_HIDE);
    // the mail navigation sits over the print area's bar
    for (int id : {kIdMailPrev, kIdMailNext})
      addControl("Button", "", BS_OWNERDRAW | BS_NOTIFY, id, 0, 0, 20, 14);
    rememberPanel();
    sizeClient(kDesignW, kDesignH);
    RECT w;
    GetWindowRect(hwnd(), &w);
    minSize_ = {w.right - w.left, w.bottom - w.top};
    layout();
  }

  // The panel keeps its design offsets from the right edge; the buttons stay at the bottom.
  void rememberPanel() {
    const int x0 = panelLeft(kDesignW);
    for (HWND child = GetWindow(hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(child);
      if (id == kIdView || id == kIdMailPrev || id == kIdMailNext) continue;
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&r), 2);
      panel_.push_back({child, r.left - x0, r.top});
    }
  }

  void layout() {
    RECT c;
    GetClientRect(hwnd(), &c);
    const int w = c.right, h = c.bottom;
    const int vw = std::max(10, w - tw(2370)), vh = std::max(10, h - th(210));
    MoveWindow(item(kIdView), 7, 7, vw, vh, TRUE);
    const int x = panelLeft(w);
    const int bottomY = h - th(90) - 24;
    for (const auto& p : panel_) {
      const int id = GetDlgCtrlID(p.window);
      int y = p.y;
      if (id == kIdPrint || id == kIdSave) y = bottomY;
      if (id == kIdCancel) y = bottomY - th(60) - 24;
      SetWindowPos(p.window, nullptr, x + p.dx, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    const bool many = jobs_.size() > 1;
    const int nx[] = {175, 196};
    for (int i = 0; i < 2; ++i)
      SetWindowPos(item(kIdMailPrev + i), HWND_TOP, 7 + 2 + nx[i], 7 + 2 + 2, 20, 14,
                   many ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    InvalidateRect(hwnd(), nullptr, TRUE);
  }

  // ---- settings <-> controls ----
  void showSettings() {
    const PrintProfile& p = shown_;
    setComboIndex(kIdLineSpace, lineSpaceIndex(p.lineSpace));
    setComboIndex(kIdHeader, std::clamp(p.header, 0, 2));
    setChecked(kIdHeadline, p.headline);
    setChecked(kIdFooter, p.footer);
    setChecked(kIdShowAttach, p.showAttach);
    setChecked(kIdAsText, p.alwaysAsText);
    filling_ = true;
    setText(kIdCopies, std::to_string(p.copy));
    filling_ = false;
    headlineCaption_ = p.headlineCaption;
    footerCaption_ = p.footerCaption;
  }
  void readControls() {
    PrintProfile& p = shown_;
    p.lineSpace = lineSpaceOfIndex(comboIndex(kIdLineSpace));
    p.header = std::max(0, comboIndex(kIdHeader));
    p.headline = checked(kIdHeadline);
    p.footer = checked(kIdFooter);
    p.showAttach = checked(kIdShowAttach);
    p.alwaysAsText = checked(kIdAsText);
    p.headlineCaption = headlineCaption_;
    p.footerCaption = footerCaption_;
  }
  void updateChanges() {
    readControls();
    renderMail();
  }

  void loadProfileNamed(const std::string& name) {
    name_ = name;
    auto load = loadProfile(setup_.printDir, name, readWholeFile);
    if (!load.ok) ask(frame::withError(printText(kReadFailed), load.detail), kCriticalStyle);
    loaded_ = shown_ = load.profile;
    SetWindowTextA(hwnd(), previewCaption(setup_.mode, name_).c_str());
    showSettings();
    renderMail();
  }

  int ask(const std::string& text, int style) {
    if (setup_.message) return setup_.message(text, style);
    return MessageBoxA(hwnd(), text.c_str(), kMessageTitle, static_cast<UINT>(style));
  }

  // ---- rendering ----
  // The paper of the printer the profile names (else the default printer) with its orientation
  // and paper size; A4 without a printer.
  PageGeometry paper() const {
    const std::string printer = printerName();
    HGLOBAL mode = printer.empty() ? nullptr : devMode(printer);
    const DEVMODEA* dm = mode ? static_cast<const DEVMODEA*>(GlobalLock(mode)) : nullptr;
    HDC dc = printer.empty() ? nullptr : CreateDCA("WINSPOOL", printer.c_str(), nullptr, dm);
    if (mode) {
      GlobalUnlock(mode);
      GlobalFree(mode);
    }
    PageGeometry g;
    if (dc) {
      g = printerPaper(dc);
      DeleteDC(dc);
    } else if (shown_.orientation == 2) {
      std::swap(g.width, g.height);
    }
    return g;
  }
  void renderMail() {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ql::mail::StoredMail mail;
    int count = 1;
    if (setup_.mode == PreviewMode::EditProfile) {
      mail = sampleMail();
    } else {
      count = static_cast<int>(jobs_.size());
      std::string error;
      if (current_ >= 1 && current_ <= count) {
        if (auto m = ql::mail::readStoredMail(jobs_[static_cast<std::size_t>(current_ - 1)], error)) mail = *m;
      }
    }
    PageStyle style;
    style.page = pageWithMargins(paper(), shown_);
    style.font = shown_.font;
    style.lineSpace = shown_.lineSpace;
    ComposeContext ctx = setup_.ctx;
    ctx.textWidth = style.page.width - style.page.left - style.page.right;
    const PageDocument doc = composeMail(mail, shown_, ctx);
    std::vector<HENHMETAFILE> files;
    const PagePainter painter(style, measure_);
    for (const auto& page : layoutPages(doc, style, measure_)) files.push_back(recordPage(page, style, painter));
    if (auto* view = PrintView::of(item(kIdView)))
      view->setPages(std::move(files), style.page.width, style.page.height, navigationText(current_, count),
                     previewDocumentName(current_, count));
    SetCursor(old);
  }
  void moveMail(int step) {
    const int to = current_ + step;
    if (to < 1 || to > static_cast<int>(jobs_.size())) {
      MessageBeep(MB_OK);
      return;
    }
    current_ = to;
    renderMail();
  }

  // ---- dialogs ----
  static bool printerExists(const std::string& name) {
    HANDLE h = nullptr;
    std::string n = name;
    if (n.empty() || !OpenPrinterA(n.data(), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }
  // The profile's printer when it is installed, else the default printer; empty when none.
  std::string printerName() const {
    if (printerExists(shown_.printer)) return shown_.printer;
    char name[256] = {};
    DWORD size = sizeof name;
    return GetDefaultPrinterA(name, &size) ? std::string(name) : std::string();
  }
  bool printerAvailable() const { return !printerName().empty(); }
  void noPrinter() { ask(frame::withError(printText(kPrinterSetupFailed), printText(kNoPrinter)), kCriticalStyle); }
  HGLOBAL devMode() const { return devMode(printerName()); }
  HGLOBAL devMode(std::string name) const {
    if (name.empty()) return nullptr;
    HANDLE h = nullptr;
    if (!OpenPrinterA(name.data(), &h, nullptr)) return nullptr;
    const LONG size = DocumentPropertiesA(hwnd(), h, name.data(), nullptr, nullptr, 0);
    HGLOBAL g = size > 0 ? GlobalAlloc(GHND, static_cast<SIZE_T>(size)) : nullptr;
    if (g) {
      auto* dm = static_cast<DEVMODEA*>(GlobalLock(g));
      DocumentPropertiesA(hwnd(), h, name.data(), dm, nullptr, DM_OUT_BUFFER);
      if (shown_.orientation == 1 || shown_.orientation == 2) {
        dm->dmOrientation = static_cast<short>(shown_.orientation);
        dm->dmFields |= DM_ORIENTATION;
      }
      if (shown_.paperSize > 0) {
        dm->dmPaperSize = static_cast<short>(shown_.paperSize);
        dm->dmFields |= DM_PAPERSIZE;
      }
      GlobalUnlock(g);
    }
    ClosePrinter(h);
    return g;
  }
  void takePrinter(HGLOBAL names, HGLOBAL mode) {
    if (names) {
      auto* dn = static_cast<DEVNAMES*>(GlobalLock(names));
      const char* base = reinterpret_cast<const char*>(dn);
      shown_.printer = base + dn->wDeviceOffset;
      shown_.port = base + dn->wOutputOffset;
      GlobalUnlock(names);
    }
    if (mode) {
      auto* dm = static_cast<DEVMODEA*>(GlobalLock(mode));
      shown_.orientation = dm->dmOrientation;
      shown_.paperSize = dm->dmPaperSize;
      GlobalUnlock(mode);
    }
  }
  void printerSetup() {
    if (!printerAvailable()) return noPrinter();
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = hwnd();
    pd.hDevMode = devMode();
    pd.Flags = PD_PRINTSETUP;
    if (PrintDlgA(&pd)) {
      takePrinter(pd.hDevNames, pd.hDevMode);
      updateChanges();
    } else if (CommDlgExtendedError() == PDERR_NODEFAULTPRN || CommDlgExtendedError() == PDERR_PRINTERNOTFOUND) {
      noPrinter();
    }
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
  }
  void pageSetup() {
    if (!printerAvailable()) return noPrinter();
    PAGESETUPDLGA ps{};
    ps.lStructSize = sizeof ps;
    ps.hwndOwner = hwnd();
    ps.hDevMode = devMode();
    ps.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MARGINS;
    auto mm = [](float cm) { return static_cast<LONG>(cm * 1000 + 0.5f); };
    ps.rtMargin = {mm(shown_.left), mm(shown_.top), mm(shown_.right), mm(shown_.bottom)};
    if (PageSetupDlgA(&ps)) {
      takePrinter(ps.hDevNames, ps.hDevMode);
      // twips of the page, read back in cm and kept to hundredths so that an unchanged margin
      // reads back as it was
      auto cm = [](LONG hundredths) {
        return static_cast<float>(std::round(MulDiv(hundredths, 1440, 2540) * 100.0 / kTwipsPerCm) / 100.0);
      };
      shown_.left = cm(ps.rtMargin.left);
      shown_.top = cm(ps.rtMargin.top);
      shown_.right = cm(ps.rtMargin.right);
      shown_.bottom = cm(ps.rtMargin.bottom);
      updateChanges();
    } else if (CommDlgExtendedError() == PDERR_NODEFAULTPRN || CommDlgExtendedError() == PDERR_PRINTERNOTFOUND) {
      noPrinter();
    }
    if (ps.hDevMode) GlobalFree(ps.hDevMode);
    if (ps.hDevNames) GlobalFree(ps.hDevNames);
  }
  void fontDialog() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const FontSpec& f = shown_.font;
    LOGFONTA lf{};
    lf.lfHeight = fontHeightForSize(f.size, dpi);
    lf.lfWeight = fontWeightFor(f.bold);
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikethrough;
    lf.lfCharSet = ANSI_CHARSET;
    lstrcpynA(lf.lfFaceName, f.name.c_str(), LF_FACESIZE);
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = hwnd();
    cf.lpLogFont = &lf;
    cf.rgbColors = static_cast<COLORREF>(f.color);
    cf.Flags = CF_EFFECTS | CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    cf.nFontType = PRINTER_FONTTYPE;
    if (!ChooseFontA(&cf)) return;
    FontSpec chosen = f;
    chosen.name = lf.lfFaceName;
    chosen.size = fontSizeFromDialog(lf.lfHeight, cf.iPointSize, dpi);
    chosen.bold = boldForWeight(lf.lfWeight);
    chosen.italic = lf.lfItalic != 0;
    chosen.underline = lf.lfUnderline != 0;
    chosen.strikethrough = lf.lfStrikeOut != 0;
    chosen.color = static_cast<std::int32_t>(cf.rgbColors);
    if (chosen.name.empty() || chosen.size <= 0) return;
    shown_.font = chosen;
    updateChanges();
  }
  void headlineDialog() {
    std::string h = headlineCaption_, f = footerCaption_;
    HeadlineDialog d(h, f);
    if (!d.run(hwnd())) return;
    headlineCaption_ = h;
    footerCaption_ = f;
    updateChanges();
  }

  // Another profile chosen: in editing mode a changed profile may be saved first.
  void profileChosen() {
    const int index = comboIndex(kIdProfile);
    if (index < 0 || profiles_[static_cast<std::size_t>(index)] == name_) return;
    if (setup_.mode == PreviewMode::EditProfile && profileChanged(loaded_, shown_)) {
      const int answer = ask(saveQuestion(name_), kSaveQuestionStyle);
      if (answer == IDCANCEL) {
        setComboIndex(kIdProfile, static_cast<int>(profileIndex(profiles_, name_)));
        return;
      }
      if (answer == IDYES && !save()) {
        setComboIndex(kIdProfile, static_cast<int>(profileIndex(profiles_, name_)));
        return;
      }
    }
    loadProfileNamed(profiles_[static_cast<std::size_t>(index)]);
  }
  bool save() {
    const std::string error = saveProfile(setup_.printDir, name_, shown_);
    if (!error.empty()) {
      ask(frame::withError(printText(kSaveFailed), error), kCriticalStyle);
      return false;
    }
    loaded_ = shown_;
    return true;
  }

  // ---- window position ----
  std::string iniPath() const { return setup_.progDir + kPreviewIniFile; }
  void readPlacement() {
    char buf[128] = {};
    GetPrivateProfileStringA("Main", "WindowPos", "", buf, sizeof buf, iniPath().c_str());
    storedPos_ = buf;
  }
  void placeWindow() {
    const auto p = parseWindowPos(storedPos_);
    if (!p) {
      classes::centreOnOwner(hwnd(), nullptr);
      return;
    }
    MoveWindow(hwnd(), p->left, p->top, std::max<int>(p->width, minSize_.cx), std::max<int>(p->height, minSize_.cy),
               TRUE);
    if (p->state == 2) ShowWindow(hwnd(), SW_MAXIMIZE);
  }
  void writePlacement() {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd(), &wp);
    const RECT& r = wp.rcNormalPosition;
    const int state = IsIconic(hwnd()) ? 1 : IsZoomed(hwnd()) ? 2 : 0;
    const std::string now = formatWindowPos(state, r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (now != storedPos_) WritePrivateProfileStringA("Main", "WindowPos", now.c_str(), iniPath().c_str());
  }
  void finish() {
    writePlacement();
    close();
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case kPlaceWindow: placeWindow(); return 0;
      case WM_SIZE: layout(); return 0;
      case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
        if (minSize_.cx) mm->ptMinTrackSize = {minSize_.cx, minSize_.cy};
        return 0;
      }
      case WM_CLOSE: finish(); return 0;
      case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (d->CtlID != kIdMailPrev && d->CtlID != kIdMailNext) break;
        RECT r = d->rcItem;
        UINT state = (d->CtlID == kIdMailPrev ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT);
        if (d->itemState & ODS_SELECTED) state |= DFCS_PUSHED;
        DrawFrameControl(d->hDC, &r, DFC_SCROLL, state);
        return TRUE;
      }
      case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
          case kIdProfile:
            if (code == CBN_SELCHANGE) profileChosen();
            return 0;
          case kIdLineSpace:
          case kIdHeader:
            if (code == CBN_SELCHANGE) updateChanges();
            return 0;
          case kIdHeadline:
          case kIdFooter:
          case kIdShowAttach:
          case kIdAsText:
            if (code == BN_CLICKED) {
              const bool now = checked(id);
              const bool before = id == kIdHeadline ? shown_.headline
                                  : id == kIdFooter ? shown_.footer
                                  : id == kIdShowAttach ? shown_.showAttach
                                                        : shown_.alwaysAsText;
              if (now != before) updateChanges();
            }
            return 0;
          case kIdCopies:
            if (code == EN_CHANGE && !filling_) shown_.copy = copiesFromText(textOf(kIdCopies));
            return 0;
          case kIdPrinter: printerSetup(); return 0;
          case kIdMargins: pageSetup(); return 0;
          case kIdFont: fontDialog(); return 0;
          case kIdConfigFH: headlineDialog(); return 0;
          case kIdMailPrev:
          case kIdMailNext:
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) moveMail(id == kIdMailPrev ? -1 : 1);
            return 0;
          case kIdPrint:
            if (setup_.mode != PreviewMode::Preview) return 0;
            readControls();
            chosen_ = shown_;
            finish();
            return 0;
          case kIdSave:
            if (setup_.mode != PreviewMode::EditProfile) return 0;
            readControls();
            if (save()) finish();
            return 0;
          case IDOK:  // Enter: the default button of the mode
            SendMessageA(hwnd(), WM_COMMAND, setup_.mode == PreviewMode::Preview ? kIdPrint : kIdSave, 0);
            return 0;
          case IDCANCEL:
          case kIdCancel: finish(); return 0;
        }
        break;
      }
    }
    return Form::onMessage(msg, wParam, lParam);
  }

  PreviewSetup setup_;
  GdiTextMeasure measure_;
  std::vector<std::string> jobs_, profiles_;
  std::string name_, storedPos_, headlineCaption_, footerCaption_;
  PrintProfile loaded_, shown_;
  std::optional<PrintProfile> chosen_;
  int current_ = 1;
  bool filling_ = false;
  SIZE minSize_{0, 0};
  struct PanelControl {
    HWND window;
    int dx, y;
  };
  std::vector<PanelControl> panel_;
};

}  // namespace

std::optional<PrintProfile> showPreview(HWND owner, const PreviewSetup& setup) {
  PreviewWindow w(setup);
  return w.run(owner);
}

bool editHeadlineAndFooter(HWND owner, std::string& headlineCaption, std::string& footerCaption) {
  HeadlineDialog d(headlineCaption, footerCaption);
  return d.run(owner);
}

}  // namespace ql::print
