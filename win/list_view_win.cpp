/*
 * Wraps a report-style list view that is driven entirely by window messages to the stored handle,
 * so create must succeed before any other call. create loads the class and turns on full-row
 * selection. Columns are appended in order by a running counter, rows are appended at the current
 * end, and texts are set and read per row and column.
 */
#include "win/list_view_win.h"

#include <commctrl.h>

#include <vector>

#include "win/common_controls_win.h"

namespace ql::win {

bool ListView::create(HWND parent, int id, const RECT& r, DWORD style) {
  loadCommonControls(ICC_LISTVIEW_CLASSES);
  hwnd_ = createControl(WC_LISTVIEWA, parent, id, LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP | style, r, "",
                        WS_EX_CLIENTEDGE);
  if (hwnd_) SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  return hwnd_ != nullptr;
}

void ListView::addColumn(const std::string& title, int width) {
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  c.pszText = const_cast<char*>(title.c_str());
  c.cx = width;
  // columns_ counts the inserted columns, so each new one goes after the last and gets the next
  // subitem number. clear removes only rows, so this count stays right.
  c.iSubItem = columns_;
  SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(columns_++), reinterpret_cast<LPARAM>(&c));
}

int ListView::addRow(const std::string& text, int image) {
  LVITEMA item{};
  // The image flag is set only for a non-negative index, so -1 leaves the row without an image.
  item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
  // Inserting at the current row count appends the row.
  item.iItem = rowCount();
  item.pszText = const_cast<char*>(text.c_str());
  item.iImage = image;
  return static_cast<int>(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void ListView::setText(int row, int column, const std::string& text) {
  LVITEMA item{};
  // Column 0 is the row's first text, and higher numbers are the columns added after it.
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  SendMessageA(hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string ListView::text(int row, int column) const {
  // The control copies at most the buffer and says how much it copied: grow until it fits.
  for (std::size_t size = 256;; size *= 4) {
    std::vector<char> buffer(size);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(size);
    const auto n = static_cast<std::size_t>(
        SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    // A result of size-1 or more may have been cut off, so the loop retries with four times the
    // buffer. Example: a 300-char text returns 255 from 256, then 300 from 1024, and 301 < 1024
    // returns it.
    if (n + 1 < size) return std::string(buffer.data(), n);
  }
}

int ListView::rowCount() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }
void ListView::clear() { SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

int ListView::selectedRow() const {
  // Searching from -1 starts before the first row, so the first selected row is returned.
  return static_cast<int>(SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ListView::select(int row) {
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  // Row -1 applies the cleared state to every row, so no old selection or focus survives. A
  // negative argument then stops here with nothing selected.
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
  if (row < 0) return;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  // Scrolls fully to the row; FALSE asks for no partial visibility.
  SendMessageA(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void ListView::setSmallImages(HIMAGELIST images) {
  SendMessageA(hwnd_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

}  // namespace ql::win
