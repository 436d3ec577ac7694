/*
 * Fills a ComboBoxEx with the documents folder, each drive root and, under the current folder's
 * drive, its folders down to the current one, indented by depth. entries_ holds each item's path
 * and special flag in insertion order, and each item's lParam is its index there, so
 * selectedFolder and selectedIsSpecial look up entries_ by the current selection. showFolder
 * clears and rebuilds the items and entries_ together, which keeps the two in step.
 */
#include "attach/folder_combo_win.h"

#include <shellapi.h>
#include <shlobj.h>

#include "attach/file_view_win.h"
#include "base/params.h"
#include "base/text.h"

namespace ql::attach {

std::string documentsFolder() {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return withBackslash(path);
}

bool FolderCombo::create(HWND parent, int id) {
  hwnd_ = CreateWindowExA(0, WC_COMBOBOXEXA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                          0, 0, 10, 300, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) return false;
  SendMessageA(hwnd_, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(systemImageList(true)));
  return true;
}

void FolderCombo::addItem(const std::string& text, const std::string& path, int indent, bool special) {
  COMBOBOXEXITEMA item{};
  item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
  item.iItem = -1;
  std::string t = text;
  item.pszText = t.data();
  item.iImage = item.iSelectedImage = systemIconIndex(path, true);
  item.iIndent = indent;
  // Items are always appended (iItem -1), so the combo index, lParam and the index in entries_
  // agree.
  item.lParam = static_cast<LPARAM>(entries_.size());
  entries_.push_back({path, special});
  SendMessageA(hwnd_, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void FolderCombo::showFolder(const std::string& folderIn) {
  const std::string folder = withBackslash(folderIn);
  SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
  entries_.clear();
  int selected = -1;
  const std::string docs = documentsFolder();
  if (!docs.empty()) {
    SHFILEINFOA info{};
    SHGetFileInfoA(docs.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME);
    // When the documents folder is the current one it is selected, and the drive loop then only
    // adds the roots.
    if (equalsNoCase(docs, folder)) selected = 0;
    addItem(info.szDisplayName[0] ? info.szDisplayName : withoutBackslash(docs), docs, 0, true);
  }
  char drives[512] = {};
  // The buffer holds NUL-separated roots such as "C:\" and ends with an empty string, where the
  // loop stops.
  GetLogicalDriveStringsA(sizeof drives, drives);
  for (const char* d = drives; *d; d += strlen(d) + 1) {
    const std::string root = d;  // "C:\"
    addItem(root.substr(0, 2), root, 0, false);
    // Only the first drive whose root starts the folder, compared without regard to case, is
    // expanded.
    if (selected >= 0 || !equalsNoCase(folder.substr(0, root.size()), root)) continue;
    if (folder.size() == root.size()) {
      selected = static_cast<int>(entries_.size()) - 1;
      continue;
    }
    // the folders from the drive down to the current one
    std::string path = root;
    int indent = 1;
    // Example: "C:\Mail\In\" gives the parts "Mail" and "In", added as "C:\Mail\" at indent 1 and
    // "C:\Mail\In\" at indent 2; the last one is selected.
    for (const auto& part : split(std::string_view(folder).substr(root.size(), folder.size() - root.size() - 1), '\\')) {
      path += part + "\\";
      addItem(part, path, indent++, false);
    }
    selected = static_cast<int>(entries_.size()) - 1;
  }
  if (selected < 0) {  // a folder on no drive letter (a network path)
    addItem(withoutBackslash(folder), folder, 0, false);
    selected = static_cast<int>(entries_.size()) - 1;
  }
  SendMessageA(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

std::string FolderCombo::selectedFolder() const {
  auto i = SendMessageA(hwnd_, CB_GETCURSEL, 0, 0);
  // With no selection CB_GETCURSEL gives -1, which yields an empty path.
  return i >= 0 && static_cast<std::size_t>(i) < entries_.size() ? entries_[static_cast<std::size_t>(i)].path
                                                                  : std::string();
}

bool FolderCombo::selectedIsSpecial() const {
  auto i = SendMessageA(hwnd_, CB_GETCURSEL, 0, 0);
  return i >= 0 && static_cast<std::size_t>(i) < entries_.size() && entries_[static_cast<std::size_t>(i)].special;
}

}  // namespace ql::attach
