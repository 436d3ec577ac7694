/*
 * Wraps a Win32 list view that lists one folder. show reads the folder in two FindFirstFile
 * passes, keeps the sorted items in items_, and inserts one row per item whose lParam is its index
 * there. Every selection query maps rows back to items through itemAt and that lParam, so items_
 * may only change together with the rows, as show does. Icons come from the shell's system image
 * lists, which the view shares and does not destroy. The view style is switched by rewriting the
 * window's type bits.
 */
#include "attach/file_view_win.h"

#include <shellapi.h>

#include <algorithm>

#include "attach/gaf_texts.h"
#include "base/params.h"
#include "base/text.h"

namespace ql::attach {
namespace {

// Stored styles other than 0 to 2 map to the list style, as the stored value 3 does.
DWORD listStyleOf(int style) {
  switch (style) {
    case 0: return LVS_ICON;
    case 1: return LVS_REPORT;
    case 2: return LVS_SMALLICON;
    default: return LVS_LIST;
  }
}

// Example: 0 bytes gives "0 KB", 1 and 1024 give "1 KB", 1025 gives "2 KB".
std::string sizeText(std::uint64_t size) {
  // Explorer's way: whole kilobytes, rounded up
  return std::to_string((size + 1023) / 1024) + " KB";
}

std::string timeText(const FILETIME& ft) {
  FILETIME local;
  SYSTEMTIME st;
  // A time that cannot be converted leaves the column empty.
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  char date[64] = {}, time[64] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

}  // namespace

int systemIconIndex(const std::string& path, bool small) {
  SHFILEINFOA info{};
  UINT flags = SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : SHGFI_LARGEICON);
  if (!SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, flags)) return -1;
  return info.iIcon;
}

HIMAGELIST systemImageList(bool small) {
  SHFILEINFOA info{};
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  // The Windows folder is only an existing path to ask about; with SHGFI_SYSICONINDEX the call
  // returns the image list handle itself.
  return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
      windows, 0, &info, sizeof info, SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : SHGFI_LARGEICON)));
}

bool FileView::create(HWND parent, int id) {
  hwnd_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS |
                              LVS_AUTOARRANGE,
                          0, 0, 10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) return false;
  ListView_SetExtendedListViewStyle(hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  ListView_SetImageList(hwnd_, systemImageList(false), LVSIL_NORMAL);
  ListView_SetImageList(hwnd_, systemImageList(true), LVSIL_SMALL);
  const std::pair<GafText, int> columns[] = {{kColName, 220}, {kColSize, 80}, {kColModified, 120}};
  int i = 0;
  for (auto [text, width] : columns) {
    std::string title = gafText(text);
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    // Only the size column, index 1, is aligned right.
    c.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    c.cx = width;
    c.pszText = title.data();
    SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i++), reinterpret_cast<LPARAM>(&c));
  }
  return true;
}

bool FileView::show(const std::string& folderIn) {
  const std::string folder = withBackslash(folderIn);
  std::vector<FileItem> folders, files;
  WIN32_FIND_DATAA fd;
  // The first pass reads every entry, so folders show whatever the pattern; if it fails the folder
  // cannot be read and the view keeps its old contents.
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
    folders.push_back({fd.cFileName, true, 0, fd.ftLastWriteTime});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // The second pass applies the pattern; finding no match is not an error and leaves the file
  // group empty.
  h = FindFirstFileA((folder + pattern_).c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
      // The two 32-bit halves are joined so sizes over 4 GB come out right.
      files.push_back({fd.cFileName, false, (std::uint64_t{fd.nFileSizeHigh} << 32) | fd.nFileSizeLow,
                       fd.ftLastWriteTime});
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  auto byName = [](const FileItem& a, const FileItem& b) { return toLowerAnsi(a.name) < toLowerAnsi(b.name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  // folder_ and items_ change only after both passes, so a failed show leaves the previous folder
  // in place.
  folder_ = folder;
  items_ = std::move(folders);
  items_.insert(items_.end(), files.begin(), files.end());

  // Redrawing is off while the rows go in; the whole control is repainted afterwards.
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(hwnd_);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const FileItem& it = items_[i];
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    std::string name = it.name;
    item.pszText = name.data();
    item.iImage = systemIconIndex(folder_ + it.name, true);
    // The index into items_ is what itemAt reads back to find the item of a row.
    item.lParam = static_cast<LPARAM>(i);
    // The subitem texts go to the row the insert reports.
    int row = static_cast<int>(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    std::string size = it.folder ? std::string() : sizeText(it.size);
    std::string when = timeText(it.modified);
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = size.data();
    SendMessageA(hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    sub.iSubItem = 2;
    sub.pszText = when.data();
    SendMessageA(hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
  }
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
  return true;
}

std::string FileView::parentFolder() const {
  // Example: "C:\Mail\In\" gives "C:\Mail\"; "C:\" becomes "C:" with no backslash left, so the
  // result is empty.
  std::string f = withoutBackslash(folder_);
  auto slash = f.rfind('\\');
  if (slash == std::string::npos) return {};
  return f.substr(0, slash + 1);
}

bool FileView::setPattern(const std::string& pattern) {
  // Setting "" while "*.*" applies is no change and returns false; a changed pattern reloads only
  // when a folder is shown.
  const std::string p = pattern.empty() ? "*.*" : pattern;
  if (p == pattern_) return false;
  pattern_ = p;
  if (!folder_.empty()) refresh();
  return true;
}

void FileView::setViewStyle(int style) {
  // Out-of-range styles are both stored and applied as 3, the list style.
  style_ = style >= 0 && style <= 3 ? style : 3;
  LONG_PTR s = GetWindowLongPtrA(hwnd_, GWL_STYLE);
  // Only the type bits are replaced; every other style bit stays.
  SetWindowLongPtrA(hwnd_, GWL_STYLE, (s & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | listStyleOf(style_));
  ListView_Arrange(hwnd_, LVA_DEFAULT);
  // the rows of the old style would stay on the screen
  InvalidateRect(hwnd_, nullptr, TRUE);
}

const FileItem* FileView::itemAt(int row) const {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  // A row whose lParam is past the end of items_ gives nullptr.
  auto i = static_cast<std::size_t>(item.lParam);
  return i < items_.size() ? &items_[i] : nullptr;
}

std::vector<std::string> FileView::selectedFiles() const {
  std::vector<std::string> out;
  for (int row = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(hwnd_, row, LVNI_SELECTED))
    if (const FileItem* it = itemAt(row); it && !it->folder) out.push_back(folder_ + it->name);
  return out;
}

// Asked on every selection change: stops at the first file, as selecting all of a big folder
// changes every item.
bool FileView::hasSelectedFile() const {
  for (int row = ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(hwnd_, row, LVNI_SELECTED))
    if (const FileItem* it = itemAt(row); it && !it->folder) return true;
  return false;
}

std::string FileView::selectedFolder() const {
  // No selection, or more than one selected item, gives empty even when a folder is among them.
  if (ListView_GetSelectedCount(hwnd_) != 1) return {};
  const FileItem* it = itemAt(ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED));
  return it && it->folder ? folder_ + it->name + "\\" : std::string();
}

std::string FileView::folderAt(int row) const {
  const FileItem* it = row >= 0 ? itemAt(row) : nullptr;
  return it && it->folder ? folder_ + it->name + "\\" : std::string();
}

// Index -1 sets the state on every item.
void FileView::selectAll() { ListView_SetItemState(hwnd_, -1, LVIS_SELECTED, LVIS_SELECTED); }

}  // namespace ql::attach
