/*
 * Shows the shell's folder picker and turns the chosen item into a file-system path. It
 * initialises COM for the call and uninitialises it only when that initialisation succeeded. A
 * callback preselects the start folder once the browser is ready.
 */
#include "classes/folder_browser_win.h"

#include <shlobj.h>

namespace ql::classes {
namespace {

// `data` is the start folder's text pointer from lParam. Zero, for an empty start folder, skips
// the preselection.
int CALLBACK selectStart(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

bool browseForFolder(HWND owner, const std::string& startDir, std::string& result) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  info.lpfn = &selectStart;
  info.lParam = startDir.empty() ? 0 : reinterpret_cast<LPARAM>(startDir.c_str());
  bool chosen = false;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info)) {
    char path[MAX_PATH + 1] = {};
    if (SHGetPathFromIDListA(item, path)) {
      result.assign(path);  // ends at the first NUL
      chosen = true;
    }
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return chosen;
}

}  // namespace ql::classes
