#pragma once
// The folder box: a ComboBoxEx with the shell's icons, listing the user's documents folder, the
// drives, and the folders from the current folder's drive down to the current folder, indented.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace ql::attach {

class FolderCombo {
 public:
  bool create(HWND parent, int id);
  HWND hwnd() const { return hwnd_; }

  // Fills the box for `folder` (with trailing backslash) and selects it.
  void showFolder(const std::string& folder);
  // The folder of the selected item (with trailing backslash), empty when none.
  std::string selectedFolder() const;
  // Whether the selected item is the documents folder (stored as "special").
  bool selectedIsSpecial() const;

 private:
  struct Entry {
    std::string path;
    bool special = false;
  };
  void addItem(const std::string& text, const std::string& path, int indent, bool special);
  HWND hwnd_ = nullptr;
  std::vector<Entry> entries_;
};

// The user's documents folder, with a trailing backslash.
std::string documentsFolder();

}  // namespace ql::attach
