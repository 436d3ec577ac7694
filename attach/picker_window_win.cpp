/*
 * Builds and runs the attachment picker window. open sizes the window, makes it owned by the
 * caller's window and disables that window, creates the controls, restores the saved place, view
 * style and folder, and fills the list from the mail's info text. User actions arrive through
 * onMessage and preTranslate and go to small methods that change list_. Those methods keep the
 * list view's rows matched to list_ by index and then call updateButtons. confirm writes the
 * exchange file and the dialog state and ends in finish, as Cancel, Escape and closing do. finish
 * re-enables the caller's window, destroys the picker and ends the message loop.
 */
#include "attach/picker_window_win.h"

#include <shellapi.h>

#include <algorithm>

#include "attach/exchange_file.h"
#include "attach/gaf_texts.h"
#include "attach/picture_button_win.h"
#include "attach/quick_view.h"
#include "base/files.h"
#include "base/params.h"
#include "base/text.h"
#include "classes/msgbox_win.h"
#include "classes/text_input_win.h"
#include "win/common_controls_win.h"
#include "win/process_win.h"

namespace ql::attach {
namespace {

// The design size of the client area: also the smallest the window may get.
constexpr int kDesignWidth = 640, kDesignHeight = 480;
// Layout sizes in pixels: the outer margin, the size of the button column's buttons, and the width
// of the two picture buttons.
constexpr int kMargin = 8, kButtonW = 100, kButtonH = 25, kPictureW = 26;
// Character limits for the pattern box and the archive name box, applied through EM_LIMITTEXT.
constexpr int kMaxPattern = 10, kMaxArchiveName = 12;

// Gives facts only for a file: a missing path or a directory yields empty facts. The size joins
// the two halves, so high 1 and low 5 give 4294967301.
FileFacts factsOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return {};
  return {true, (std::uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow};
}

// Returns the short path of an existing file. It returns empty when the file is gone or the short
// name does not fit in MAX_PATH; it is handed to exchangeFileOnOk.
std::string shortPathOf(const std::string& path) {
  if (!factsOf(path).exists) return {};
  char out[MAX_PATH] = {};
  DWORD n = GetShortPathNameA(path.c_str(), out, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(out, n) : std::string();
}

// The buffer is one longer than the length to hold the terminator. It is then cut to the count
// actually copied, so no trailing zeros stay.
std::string controlText(HWND h) {
  std::string t(static_cast<std::size_t>(GetWindowTextLengthA(h)) + 1, '\0');
  t.resize(static_cast<std::size_t>(GetWindowTextA(h, t.data(), static_cast<int>(t.size()))));
  return t;
}

// Only the thousands separator comes from the locale; grouping is fixed at 3 and the decimal
// separator is fixed. With "." as separator, 1234567 becomes "1.234.567". If formatting fails, the
// plain digits are returned.
std::string bytesText(std::uint64_t n) {
  // thousands separated as the user's locale does it
  std::string digits = std::to_string(n);
  char out[64] = {};
  NUMBERFMTA f{};
  char dec[] = ",", sep[8] = ".";
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep);
  f.Grouping = 3;
  f.LeadingZero = 1;
  f.lpDecimalSep = dec;
  f.lpThousandSep = sep;
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &f, out, sizeof out) > 0) return out;
  return digits;
}

// EnumChildWindows callback: gives each child the font without redrawing; returning TRUE continues
// the enumeration.
BOOL CALLBACK setFontOf(HWND child, LPARAM font) {
  SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

// A missing file's picture: a grey page crossed out in red.
HICON placeholderIcon() {
  constexpr int n = 16;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP color = CreateCompatibleBitmap(screen, n, n);
  HBITMAP mask = CreateBitmap(n, n, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, color);
  RECT all{0, 0, n, n};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN red = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
  SelectObject(dc, grey);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // The page is a grey outline 12 pixels wide and the full 16 high, filled with the selected white
  // brush.
  Rectangle(dc, 2, 0, 14, 16);
  SelectObject(dc, red);
  MoveToEx(dc, 3, 3, nullptr);
  LineTo(dc, 13, 13);
  MoveToEx(dc, 13, 3, nullptr);
  LineTo(dc, 3, 13);
  SelectObject(dc, mask);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // every pixel opaque
  // The DC's own bitmap is selected back before the bitmaps are used for the icon and deleted. A
  // bitmap still selected into a DC is not deleted.
  SelectObject(dc, old);
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies the bitmaps, so they can all be freed right after.
  DeleteObject(grey);
  DeleteObject(red);
  DeleteObject(color);
  DeleteObject(mask);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return icon;
}

// These are the buttons that Enter should press: push buttons, default buttons and owner-drawn
// ones such as the picture buttons. Check boxes fall through, so Enter on them confirms. A class
// name longer than the buffer is cut off and then fails the compare.
bool isPushButton(HWND h) {
  char cls[16] = {};
  if (!h || !GetClassNameA(h, cls, sizeof cls) || _stricmp(cls, "Button") != 0) return false;
  const LONG type = GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

}  // namespace

bool PickerWindow::open() {
  RECT r{0, 0, kDesignWidth, kDesignHeight};
  // minSize_ is the outer size whose client area is the design size. It is both the starting size
  // and the WM_GETMINMAXINFO limit.
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  minSize_ = {r.right - r.left, r.bottom - r.top};
  if (!create(kPickerClass, gafText(kCaption).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, minSize_.cx,
              minSize_.cy))
    return false;
  // On a top-level window, GWLP_HWNDPARENT sets the owner, so the picker stays above the caller's
  // window.
  if (setup_.ownerWindow && IsWindow(setup_.ownerWindow))
    SetWindowLongPtrA(hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(setup_.ownerWindow));
  // The disabled window is enabled again only in finish.
  if (setup_.disableWindow && IsWindow(setup_.disableWindow)) EnableWindow(setup_.disableWindow, FALSE);
  // the invisible window the viewer is told about
  aux_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, hwnd(), nullptr, GetModuleHandleA(nullptr), nullptr);
  // The controls must exist before restoreState, which drives files_ and folders_, and before the
  // list is filled.
  createControls();
  restoreState();
  // factsOf is passed in so that each entry taken from the info text gets its existence and size;
  // the zip name sets up the pack box in fillList.
  auto found = attachmentsOfInfo(setup_.info, factsOf);
  list_ = std::move(found.list);
  fillList(found.zipName);
  updateButtons();
  ShowWindow(hwnd(), SW_SHOW);
  SetForegroundWindow(hwnd());
  SetFocus(files_.hwnd());
  return true;
}

void PickerWindow::createControls() {
  HWND w = hwnd();
  // Every control is created with an empty rectangle; layout gives all of them their places at the
  // end.
  auto button = [&](int id, GafText text, DWORD style = BS_PUSHBUTTON) {
    return win::createControl("BUTTON", w, id, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, RECT{},
                              gafText(text).c_str());
  };
  folders_.create(w, kIdFolder);
  up_ = createPictureButton(w, kIdUp);
  view_ = createPictureButton(w, kIdView);
  files_.create(w, kIdFiles);
  patternLabel_ = win::createControl("STATIC", w, kIdPatternLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, RECT{},
                                     gafText(kPatternLabel).c_str());
  pattern_ = win::createControl("EDIT", w, kIdPattern, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, RECT{},
                                "*.*", WS_EX_CLIENTEDGE);
  SendMessageA(pattern_, EM_LIMITTEXT, kMaxPattern, 0);
  // Subclassed so that a double click resets the pattern; `this` travels as reference data to the
  // static procedure.
  SetWindowSubclass(pattern_, patternProc, 1, reinterpret_cast<DWORD_PTR>(this));
  add_ = button(kIdAdd, kAdd);
  viewFile_ = button(kIdViewFile, kViewFile);
  listLabel_ = win::createControl("STATIC", w, kIdListLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, RECT{},
                                  gafText(kListLabel).c_str());
  // WS_EX_ACCEPTFILES makes dropped files arrive as WM_DROPFILES, which listProc takes.
  list_hwnd_ = win::createControl(WC_LISTVIEWA, w, kIdList,
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                  RECT{}, "", WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES);
  // long paths are cut in the column: the whole text shows as a tip
  ListView_SetExtendedListViewStyle(list_hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  SetWindowSubclass(list_hwnd_, listProc, 1, reinterpret_cast<DWORD_PTR>(this));
  // The image list grows as rows get icons; the placeholder's index is kept for rows whose file is
  // missing.
  icons_.create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 8);
  HICON ph = placeholderIcon();
  placeholderIcon_ = icons_.addIcon(ph);
  DestroyIcon(ph);
  ListView_SetImageList(list_hwnd_, icons_.handle(), LVSIL_SMALL);
  // display text, the full path (the key, hidden), size, remark
  const std::pair<std::string, int> columns[] = {
      {gafText(kColFile), 330}, {"", 0}, {gafText(kColBytes), 80}, {gafText(kColRemark), 110}};
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    // Only the byte column is right-aligned.
    c.fmt = i == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    c.cx = columns[i].second;
    std::string t = columns[i].first;
    // pszText needs a non-const buffer, so each title is copied into t first.
    c.pszText = t.data();
    SendMessageA(list_hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
  viewAttachment_ = button(kIdViewAttachment, kViewAttachment);
  remark_ = button(kIdRemark, kRemark);
  remove_ = button(kIdRemove, kRemove);
  pack_ = button(kIdPack, kPack, BS_AUTOCHECKBOX);
  archiveName_ = win::createControl("EDIT", w, kIdArchiveName, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                    RECT{}, "", WS_EX_CLIENTEDGE);
  SendMessageA(archiveName_, EM_LIMITTEXT, kMaxArchiveName, 0);
  ok_ = button(kIdOk, kOk, BS_DEFPUSHBUTTON);
  cancel_ = button(kIdCancel, kCancel);
  tips_ = createToolTips(w);
  addToolTip(tips_, w, up_, gafText(kUpTip));
  addToolTip(tips_, w, view_, gafText(kViewTip));

  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  // The system's message font is used when it can be read, and the stock GUI font otherwise; font_
  // is freed on WM_DESTROY.
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) font_ = CreateFontIndirectA(&ncm.lfMessageFont);
  EnumChildWindows(w, setFontOf,
                   reinterpret_cast<LPARAM>(font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
  layout();
}

// Derives every place from the client size. For 640x480: right = 532, bw = 516, flexible =
// 480-38-34-20-36-8 = 344, filesH = 189, row = 233, labelTop = 267, listTop = 287, listH = 149,
// packTop = 446.
void PickerWindow::layout() {
  RECT c;
  GetClientRect(hwnd(), &c);
  const int W = c.right, H = c.bottom;
  const int right = W - kMargin - kButtonW;  // the button column
  const int bw = right - 2 * kMargin;        // width of the browser and the list
  auto place = [](HWND h, int x, int y, int w, int hgt) { MoveWindow(h, x, y, w, hgt, TRUE); };
  // For a combo box the height of 300 is the height of the open drop-down, not of the closed box.
  place(folders_.hwnd(), kMargin, kMargin, bw - 2 * kPictureW - 8, 300);
  // The up button sits 5 pixels right of the folder box and 3 pixels left of the view button.
  place(up_, kMargin + bw - 2 * kPictureW - 3, kMargin, kPictureW, 24);
  place(view_, kMargin + bw - kPictureW, kMargin, kPictureW, 24);
  const int filesTop = kMargin + 30;
  const int flexible = H - filesTop - 34 - 20 - 36 - kMargin;
  const int filesH = flexible * 55 / 100;
  place(files_.hwnd(), kMargin, filesTop, bw, filesH);
  const int row = filesTop + filesH + 6;
  place(patternLabel_, kMargin, row + 4, 60, 18);
  place(pattern_, kMargin + 62, row + 1, 80, 22);
  place(add_, kMargin + bw - 2 * kButtonW - 6, row, kButtonW, kButtonH);
  place(viewFile_, kMargin + bw - kButtonW, row, kButtonW, kButtonH);
  const int labelTop = row + 34;
  place(listLabel_, kMargin, labelTop, bw, 18);
  const int listTop = labelTop + 20;
  const int listH = H - listTop - 36 - kMargin;
  place(list_hwnd_, kMargin, listTop, bw, listH);
  place(viewAttachment_, right, listTop, kButtonW, kButtonH);
  place(remark_, right, listTop + kButtonH + 6, kButtonW, kButtonH);
  place(remove_, right, listTop + 2 * (kButtonH + 6), kButtonW, kButtonH);
  const int packTop = H - kMargin - 26;
  place(pack_, kMargin, packTop + 2, 140, 22);
  place(archiveName_, kMargin + 144, packTop + 1, 110, 22);
  // OK and Cancel head the button column; the attachment buttons below start level with the list.
  place(ok_, right, kMargin, kButtonW, kButtonH);
  place(cancel_, right, kMargin + kButtonH + 6, kButtonW, kButtonH);
  // the display text takes what the other columns leave
  RECT lr;
  GetClientRect(list_hwnd_, &lr);
  // For example, a list client width of 512 leaves 512-80-110 = 322 for the text column; 80 or
  // less leaves the width as it is.
  const int textW = lr.right - ListView_GetColumnWidth(list_hwnd_, 2) - ListView_GetColumnWidth(list_hwnd_, 3);
  if (textW > 80) ListView_SetColumnWidth(list_hwnd_, 0, textW);
}

void PickerWindow::restoreState() {
  // A missing or unreadable state file parses as empty text, so every setting takes its default.
  auto read = readWholeFile(setup_.userDir + std::string(kDialogStateFile));
  const DialogState s = parseDialogState(read.ok ? read.bytes : std::string());
  if (s.place) {
    // a place on a screen that is no longer there is moved onto the nearest one
    RECT want{s.place->left, s.place->top, s.place->left + std::max<int>(s.place->width, minSize_.cx),
              s.place->top + std::max<int>(s.place->height, minSize_.cy)};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoA(MonitorFromRect(&want, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& work = mi.rcWork;
    const int w = want.right - want.left, h = want.bottom - want.top;
    const int left = std::max<int>(work.left, std::min<int>(want.left, work.right - w));
    const int top = std::max<int>(work.top, std::min<int>(want.top, work.bottom - h));
    MoveWindow(hwnd(), left, top, w, h, FALSE);
  } else {
    // Without a saved place, the window keeps its created size and is centered in the primary work
    // area.
    RECT wr, work;
    GetWindowRect(hwnd(), &wr);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    MoveWindow(hwnd(), work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, w, h,
               FALSE);
  }
  files_.setViewStyle(s.viewStyle);
  // a special folder is found anew: the documents folder of this user on this machine
  std::string folder = s.special || s.folder.empty() ? documentsFolder() : s.folder;
  // A saved folder that no longer opens falls back to the documents folder.
  if (folder.empty() || !files_.show(folder)) {
    folder = documentsFolder();
    files_.show(folder);
  }
  // The folder box follows wherever the file view ended up.
  folders_.showFolder(files_.folder());
}

// Rebuilds the rows in list_ order, so row i shows entry i. A zip name from the info text checks
// the pack box and fills the name; otherwise the default name goes in unchecked.
void PickerWindow::fillList(const std::optional<std::string>& zipName) {
  ListView_DeleteAllItems(list_hwnd_);
  for (std::size_t i = 0; i < list_.size(); ++i) showRow(static_cast<int>(i));
  if (zipName) {
    SetWindowTextA(archiveName_, zipName->c_str());
    SendMessageA(pack_, BM_SETCHECK, BST_CHECKED, 0);
  } else {
    SetWindowTextA(archiveName_, std::string(kDefaultArchiveName).c_str());
    SendMessageA(pack_, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Writes entry `row` into the list view, inserting the row when it is new.
void PickerWindow::showRow(int row) {
  const Attachment& a = list_.entries()[static_cast<std::size_t>(row)];
  // The placeholder stands for a missing file and for a file whose shell icon cannot be had.
  int image = placeholderIcon_;
  if (a.exists) {
    SHFILEINFOA info{};
    if (SHGetFileInfoA(a.path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) && info.hIcon) {
      image = icons_.addIcon(info.hIcon);
      DestroyIcon(info.hIcon);
    }
  }
  // The order matches the columns made in createControls: display text, full path, bytes, remark.
  std::string texts[4] = {displayText(a), a.path, bytesText(a.size), a.remark};
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = row;
  item.pszText = texts[0].data();
  item.iImage = image;
  // Only a row equal to the current count is inserted, which is how addFiles appends; lower rows
  // are rewritten in place.
  if (row >= ListView_GetItemCount(list_hwnd_))
    SendMessageA(list_hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  else
    SendMessageA(list_hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  // The item call sets only the first column, so the other three texts are set one by one.
  for (int col = 1; col < 4; ++col) {
    LVITEMA sub{};
    sub.iSubItem = col;
    sub.pszText = texts[col].data();
    SendMessageA(list_hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  }
}

// A file may vanish (or come back) while the picker is open: its row shows it.
void PickerWindow::refreshFacts() {
  // Only rows whose existence or size changed are updated. This runs on activation and before
  // confirm, so the written facts are current.
  for (std::size_t i = 0; i < list_.size(); ++i) {
    const FileFacts f = factsOf(list_.entries()[i].path);
    const Attachment& a = list_.entries()[i];
    if (a.exists == f.exists && a.size == f.size) continue;
    list_.setFacts(static_cast<int>(i), f);
    showRow(static_cast<int>(i));
  }
}

// Single selection: the first selected row, or -1 when none is selected.
int PickerWindow::selectedAttachment() const { return ListView_GetNextItem(list_hwnd_, -1, LVNI_SELECTED); }

// buttonStates makes every decision; this method only gathers its inputs and applies the result.
void PickerWindow::updateButtons() {
  ButtonInputs in;
  in.attachmentSelected = selectedAttachment() >= 0;
  in.fileSelected = files_.hasSelectedFile();
  in.attachments = list_.size();
  in.packChecked = SendMessageA(pack_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const ButtonStates s = buttonStates(in);
  EnableWindow(viewAttachment_, s.viewAttachment);
  EnableWindow(remark_, s.remark);
  EnableWindow(remove_, s.remove);
  EnableWindow(add_, s.add);
  EnableWindow(viewFile_, s.viewFile);
  EnableWindow(pack_, s.packEnabled);
  // A disabled pack box is also unchecked, so confirm then writes no archive name.
  if (!s.packEnabled) SendMessageA(pack_, BM_SETCHECK, BST_UNCHECKED, 0);
  EnableWindow(archiveName_, s.nameEnabled);
  EnableWindow(up_, !files_.parentFolder().empty());
}

// On failure the folder box goes back to the view's folder; the buttons are updated only after a
// real change of folder.
void PickerWindow::goTo(const std::string& folder) {
  if (folder.empty() || !files_.show(folder)) {
    folders_.showFolder(files_.folder());  // back to where the view still is
    return;
  }
  folders_.showFolder(files_.folder());
  updateButtons();
}

// Paths already in the list are skipped quietly. When the list is full, one message is shown and
// the rest are dropped. Any add that does not answer Yes is skipped without a row.
void PickerWindow::addFiles(const std::vector<std::string>& paths) {
  bool added = false;
  for (const auto& path : paths) {
    if (list_.indexOf(path) >= 0) continue;
    if (list_.full()) {
      classes::msgBox(gafText(kLimitReached), MB_OK | MB_ICONEXCLAMATION, gafText(kCaption), hwnd(), 0);
      break;
    }
    Attachment a;
    a.path = path;
    const FileFacts f = factsOf(path);
    a.exists = f.exists;
    a.size = f.size;
    if (list_.add(std::move(a)) != AttachmentList::Added::Yes) continue;
    showRow(static_cast<int>(list_.size()) - 1);
    added = true;
  }
  if (added) updateButtons();
}

void PickerWindow::addFromFileView() { addFiles(files_.selectedFiles()); }

// Enter or a double click in the file view: into a folder (the one clicked, or the only one
// selected), else add the selected files.
void PickerWindow::openOrAdd(int clickedRow) {
  // A clicked row gives its folder, or empty for a file. With no clicked row (-1, from Enter or a
  // double click on blank space), the selected folder is used.
  const std::string folder = clickedRow >= 0 ? files_.folderAt(clickedRow) : files_.selectedFolder();
  if (!folder.empty()) {
    goTo(folder);
    return;
  }
  addFromFileView();
}

void PickerWindow::editRemark() {
  const int row = selectedAttachment();
  if (row < 0) return;
  classes::TextInputOptions o;
  o.title = gafText(kColRemark);
  o.defaultText = list_.entries()[static_cast<std::size_t>(row)].remark;
  // The remark may be cleared to empty; a cancelled input leaves it unchanged.
  o.maxLen = static_cast<int>(kMaxRemark);
  o.canBeEmpty = true;
  o.stayOnTop = true;
  std::string remark;
  if (!classes::dlgTextInput(hwnd(), o, remark)) return;
  list_.setRemark(row, remark);
  showRow(row);
}

void PickerWindow::removeSelected() {
  const int row = selectedAttachment();
  if (row < 0) return;
  // remove returns the row to select next, or a negative value when none is left; the view's row
  // is deleted so the indices stay matched.
  const int next = list_.remove(row);
  ListView_DeleteItem(list_hwnd_, row);
  if (next >= 0) {
    ListView_SetItemState(list_hwnd_, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_hwnd_, next, FALSE);
  }
  updateButtons();
}

void PickerWindow::quickView(const std::string& path) {
  char tempDir[MAX_PATH] = {}, name[MAX_PATH] = {};
  // The viewer's parameters go through a fresh temporary file; the viewer learns its name from the
  // arguments.
  if (!GetTempPathA(MAX_PATH, tempDir) || !GetTempFileNameA(tempDir, "tmp", 0, name)) return;
  const auto aux = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(aux_));
  if (!writeWholeFile(name, viewerParameters(aux, path)).empty()) return;
  HANDLE process = win::startProgram(viewerProgram(setup_.progDir), viewerArguments(name), SW_SHOWNORMAL);
  if (!process) {
    removeFile(name);
    return;
  }
  // the picker waits for the viewer and takes no input meanwhile
  EnableWindow(hwnd(), FALSE);
  // Messages keep flowing while the process is polled, so the disabled picker still repaints.
  win::pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; });
  CloseHandle(process);
  EnableWindow(hwnd(), TRUE);
  // The parameter file is removed only after the viewer has ended.
  removeFile(name);
  SetForegroundWindow(hwnd());
}

void PickerWindow::applyPattern() {
  std::string p = trim(controlText(pattern_));
  if (files_.setPattern(p)) updateButtons();
}

void PickerWindow::showViewMenu() {
  HMENU menu = CreatePopupMenu();
  // Each entry's command id is kIdMenuLarge plus its view style, so style 2 gives 202; onMessage
  // maps the id back.
  const std::pair<GafText, int> items[] = {
      {kLargeIcons, kViewLargeIcons}, {kSmallIcons, kViewSmallIcons}, {kListStyle, kViewList}, {kDetails, kViewDetails}};
  for (auto [text, style] : items)
    AppendMenuA(menu, MF_STRING | (files_.viewStyle() == style ? MF_CHECKED : 0),
                static_cast<UINT_PTR>(kIdMenuLarge + style), gafText(text).c_str());
  RECT r;
  GetWindowRect(view_, &r);
  // The menu opens under the view button; a choice comes back to the window as WM_COMMAND.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, hwnd(), nullptr);
  DestroyMenu(menu);
}

void PickerWindow::confirm() {
  // Existence and sizes are refreshed first, so the exchange file carries current facts.
  refreshFacts();
  std::optional<std::string> archive;
  // An archive name is passed only while packing is checked; otherwise it stays empty (nullopt).
  if (SendMessageA(pack_, BM_GETCHECK, 0, 0) == BST_CHECKED) archive = controlText(archiveName_);
  writeWholeFile(setup_.exchangeFile, exchangeFileOnOk(setup_.info, list_.entries(), shortPathOf, archive));

  DialogState s;
  // The special flag lets the next start look the documents folder up again instead of using the
  // stored path.
  s.folder = withoutBackslash(folders_.selectedFolder());
  s.special = folders_.selectedIsSpecial();
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  // rcNormalPosition holds the restored place, even when the window is maximized.
  GetWindowPlacement(hwnd(), &wp);
  const RECT& n = wp.rcNormalPosition;
  s.place = WindowPlace{n.left, n.top, n.right - n.left, n.bottom - n.top};
  s.viewStyle = files_.viewStyle();
  const std::string file = setup_.userDir + std::string(kDialogStateFile);
  auto old = readWholeFile(file);
  writeWholeFile(file, withDialogState(old.ok ? old.bytes : std::string(), s));
  finish();
}

void PickerWindow::finish() {
  // Confirm, Cancel, Escape and WM_CLOSE all end here; the flag lets the work run only once.
  if (finished_) return;
  finished_ = true;
  // The caller's window is enabled before the picker is destroyed, so activation can return to it.
  if (setup_.disableWindow && IsWindow(setup_.disableWindow)) EnableWindow(setup_.disableWindow, TRUE);
  destroy();
  // The quit code 0 becomes the result of the message loop.
  PostQuitMessage(0);
}

void PickerWindow::dropFiles(HDROP drop) {
  // 0xFFFFFFFF asks for the count. Paths that do not fit MAX_PATH, missing paths and folders are
  // dropped, and DragFinish frees the drop.
  const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  for (UINT i = 0; i < n; ++i) {
    char path[MAX_PATH] = {};
    if (DragQueryFileA(drop, i, path, MAX_PATH) && factsOf(path).exists) paths.push_back(path);
  }
  DragFinish(drop);
  addFiles(paths);
}

LRESULT CALLBACK PickerWindow::listProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  if (msg == WM_DROPFILES) {
    reinterpret_cast<PickerWindow*>(self)->dropFiles(reinterpret_cast<HDROP>(wParam));
    return 0;
  }
  return DefSubclassProc(h, msg, wParam, lParam);
}

LRESULT CALLBACK PickerWindow::patternProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  // A double click resets the pattern to all files and applies it at once.
  if (msg == WM_LBUTTONDBLCLK) {
    SetWindowTextA(h, "*.*");
    reinterpret_cast<PickerWindow*>(self)->applyPattern();
    return 0;
  }
  return DefSubclassProc(h, msg, wParam, lParam);
}

// Escape cancels from any control. Enter is handled according to the focused control, and the
// other keys are handled only in the file view.
bool PickerWindow::preTranslate(const MSG& m) {
  if (m.message != WM_KEYDOWN) return false;
  HWND focus = m.hwnd;  // keys go to the window with the focus
  if (m.wParam == VK_ESCAPE) {
    finish();
    return true;
  }
  if (m.wParam == VK_RETURN) {
    if (focus == files_.hwnd()) {
      openOrAdd();
    } else if (focus == pattern_) {
      applyPattern();
      SetFocus(files_.hwnd());
    } else if (focus == list_hwnd_) {
      // Enter in the attachment list edits the selected row's remark.
      if (selectedAttachment() >= 0) editRemark();
    } else if (isPushButton(focus)) {
      SendMessageA(focus, BM_CLICK, 0, 0);
    } else {
      // Enter anywhere else, such as the edit boxes, the check box or the folder box, confirms.
      confirm();
    }
    return true;
  }
  if (focus == files_.hwnd()) {
    if (m.wParam == VK_BACK) {
      goTo(files_.parentFolder());
      return true;
    }
    // The high bit of GetKeyState means Ctrl is held down.
    if (m.wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000)) {
      files_.selectAll();
      return true;
    }
  }
  // Unhandled keys go on to IsDialogMessageA and normal dispatch.
  return false;
}

LRESULT PickerWindow::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      mm->ptMinTrackSize = {minSize_.cx, minSize_.cy};
      return 0;
    }
    case WM_SIZE:
      // WM_SIZE comes during create, before the controls exist; ok_ is still null then.
      if (ok_) layout();
      return 0;
    case WM_ACTIVATE:
      // On every activation, such as the return from the viewer, each row's facts are checked
      // again.
      if (LOWORD(wParam) != WA_INACTIVE && ok_) refreshFacts();
      break;
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // The two picture buttons are owner-drawn; the other WM_DRAWITEM calls go to the default
      // handling.
      if (d->CtlID == kIdUp || d->CtlID == kIdView) {
        drawPictureButton(*d, d->CtlID == kIdUp ? Picture::Up : Picture::View);
        return TRUE;
      }
      break;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (n->idFrom == kIdFiles) {
        if (n->code == LVN_ITEMCHANGED) updateButtons();
        if (n->code == NM_DBLCLK) openOrAdd(reinterpret_cast<const NMITEMACTIVATE*>(n)->iItem);
      } else if (n->idFrom == kIdList) {
        if (n->code == LVN_ITEMCHANGED) updateButtons();
        if (n->code == NM_DBLCLK && selectedAttachment() >= 0)
          quickView(list_.entries()[static_cast<std::size_t>(selectedAttachment())].path);
      }
      break;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // The four view menu ids run from 200 to 203.
      if (id >= kIdMenuLarge && id <= kIdMenuLarge + 3) {
        files_.setViewStyle(id - kIdMenuLarge);
        return 0;
      }
      switch (id) {
        case kIdOk: confirm(); return 0;
        case kIdCancel: finish(); return 0;
        case kIdUp: goTo(files_.parentFolder()); return 0;
        case kIdView: showViewMenu(); return 0;
        case kIdAdd: addFromFileView(); return 0;
        case kIdViewFile: {
          auto sel = files_.selectedFiles();
          if (!sel.empty()) quickView(sel.front());
          return 0;
        }
        case kIdViewAttachment:
          if (int row = selectedAttachment(); row >= 0) quickView(list_.entries()[static_cast<std::size_t>(row)].path);
          return 0;
        case kIdRemark: editRemark(); return 0;
        case kIdRemove: removeSelected(); return 0;
        case kIdPack:
          // A click on the pack box changes whether the name box is enabled.
          if (code == BN_CLICKED) updateButtons();
          return 0;
        case kIdPattern:
          // The pattern is also applied when the focus leaves the box.
          if (code == EN_KILLFOCUS) applyPattern();
          return 0;
        case kIdFolder:
          if (code == CBN_SELCHANGE) goTo(folders_.selectedFolder());
          return 0;
      }
      break;
    }
    case WM_CLOSE:
      finish();
      return 0;
    case WM_DESTROY:
      if (font_) DeleteObject(font_);
      font_ = nullptr;
      return 0;
  }
  return defaultProc(msg, wParam, lParam);
}

}  // namespace ql::attach
