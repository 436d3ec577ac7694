#pragma once
// The system's open and save dialogs.
#include <windows.h>

#include <string>
#include <string_view>

namespace ql::win {

struct FileDialogOptions {
  HWND owner = nullptr;
  std::string title;        // empty: the system's
  std::string filter;       // "Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"
  int filterIndex = 1;      // from 1
  std::string initialDir;
  std::string fileName;     // proposed name
  std::string defaultExt;   // added to a name typed without one ("txt")
};

// True and `path` = the chosen file; false on cancel. Open asks for an existing file; save asks
// before replacing one.
bool openFileDialog(const FileDialogOptions& options, std::string& path);
bool saveFileDialog(const FileDialogOptions& options, std::string& path);

// "A|*.a|B|*.b" as the system wants it: NUL after every field and one more at the end.
std::string filterList(std::string_view pipes);

}  // namespace ql::win
