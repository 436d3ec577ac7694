/*
 * Shows the system open or save dialog from a set of options and hands back the chosen path. Both
 * public calls go through one helper that differs only in its extra flag and in which system call
 * it makes. The pipe-separated filter is turned into the NUL-separated list the dialog reads.
 */
#include "win/file_dialog_win.h"

#include <commdlg.h>

#include <vector>

namespace ql::win {

std::string filterList(std::string_view pipes) {
  std::string out(pipes);
  for (char& c : out)
    if (c == '|') c = '\0';
  // Example: "A|*.a" becomes "A\0*.a\0\0". An empty input gets only one NUL, and the helper passes
  // no filter in that case anyway.
  if (!out.empty()) out += '\0';
  out += '\0';
  return out;
}

namespace {

bool run(const FileDialogOptions& options, DWORD flags, bool save, std::string& path) {
  const std::string filter = filterList(options.filter);
  // The buffer is 32 KiB. At most size-1 chars of the proposed name are copied, so the last NUL
  // stays, and the dialog writes the chosen path back into the same buffer.
  std::vector<char> buffer(32 * 1024, '\0');
  options.fileName.copy(buffer.data(), buffer.size() - 1);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = options.owner;
  ofn.lpstrFilter = options.filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(options.filterIndex);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = options.initialDir.empty() ? nullptr : options.initialDir.c_str();
  ofn.lpstrTitle = options.title.empty() ? nullptr : options.title.c_str();
  ofn.lpstrDefExt = options.defaultExt.empty() ? nullptr : options.defaultExt.c_str();
  // the module programs rely on their current directory: the dialog must not move it
  ofn.Flags = flags | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return false;
  // The path is read back up to its first NUL.
  path = buffer.data();
  return true;
}

}  // namespace

bool openFileDialog(const FileDialogOptions& options, std::string& path) {
  return run(options, OFN_FILEMUSTEXIST, false, path);
}

bool saveFileDialog(const FileDialogOptions& options, std::string& path) {
  return run(options, OFN_OVERWRITEPROMPT, true, path);
}

}  // namespace ql::win
