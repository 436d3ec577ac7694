#pragma once
// The file view: a list view over one folder that behaves like Explorer's. Icons from the
// system image list, four view styles, multiple selection, folders first, then the files that
// match the pattern, each group sorted by name.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ql::attach {

struct FileItem {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  FILETIME modified{};
};

class FileView {
 public:
  bool create(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }

  // Shows `folder` (with or without a trailing backslash); false when it cannot be read.
  bool show(const std::string& folder);
  bool refresh() { return show(folder_); }
  const std::string& folder() const { return folder_; }  // with a trailing backslash
  std::string parentFolder() const;                      // empty at a drive's root

  // Applies the pattern ("*.*" when empty); true when it changed.
  bool setPattern(const std::string& pattern);
  const std::string& pattern() const { return pattern_; }

  void setViewStyle(int style);  // as stored: 0 large icons, 1 details, 2 small icons, 3 list
  int viewStyle() const { return style_; }

  // Full paths of the selected items that are no folders, in view order.
  std::vector<std::string> selectedFiles() const;
  // The only selected item when it is a folder: its full path; else empty.
  std::string selectedFolder() const;
  // The full path of the item in `row` when it is a folder; else empty.
  std::string folderAt(int row) const;
  bool hasSelectedFile() const;
  void selectAll();

 private:
  const FileItem* itemAt(int row) const;
  HWND hwnd_ = nullptr;
  std::string folder_;
  std::string pattern_ = "*.*";
  int style_ = 3;
  std::vector<FileItem> items_;
};

// The shell's index of the file's icon in the system image list (small or large).
int systemIconIndex(const std::string& path, bool small);
// The system image lists (owned by the system).
HIMAGELIST systemImageList(bool small);

}  // namespace ql::attach
