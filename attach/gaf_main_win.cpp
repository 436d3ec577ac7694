// Qlgaf: start-up of the attachment picker. A second start only beeps.
#include <windows.h>
#include <objbase.h>

#include "attach/exchange_file.h"
#include "attach/gaf_start_contract.h"
#include "attach/gaf_texts.h"
#include "attach/picker_window_win.h"
#include "base/files.h"
#include "base/params.h"
#include "classes/msgbox_win.h"
#include "frame/command_line.h"
#include "frame/message_table.h"
#include "frame/module_start_win.h"
#include "win/common_controls_win.h"
#include "win/process_win.h"

namespace ql::attach {
namespace {

// Window handles arrive as decimal integers in the start arguments; the value is narrowed through
// intptr_t to a pointer-sized handle, and 0 gives a null handle.
HWND handleOf(std::int64_t value) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(value)); }

// Runs until WM_QUIT. Messages for the picker or any of its children go first to preTranslate for
// the picker's own keys, then to IsDialogMessageA for Tab and default-button handling. Only
// messages that neither takes are translated and dispatched. The result is the WM_QUIT code, which
// finish posts as 0.
int messageLoop(PickerWindow& window) {
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    HWND w = window.hwnd();
    // The handle is read anew for each message; while it is null the picker's key handling is
    // skipped.
    if (w && (m.hwnd == w || IsChild(w, m.hwnd))) {
      if (window.preTranslate(m)) continue;
      if (IsDialogMessageA(w, &m)) continue;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return static_cast<int>(m.wParam);
}

int run() {
  // Only the first running instance goes on; a later start beeps and returns 0 without touching
  // any exchange file.
  frame::SingleInstance instance("Qlgaf");
  if (!instance.first()) {
    MessageBeep(MB_OK);
    return 0;
  }
  auto start = parseGafArguments(frame::argumentsOf(win::rawCommandLine()));
  // Arguments whose first field is not QLGAF end the program quietly with 0.
  if (!start) return 0;
  const HWND disable = handleOf(start->disableWindow), owner = handleOf(start->ownerWindow);

  // The file goes whether it could be read or not: the main program must never read it back.
  auto read = readWholeFile(start->exchangeFile);
  removeFile(start->exchangeFile);
  auto in = read.ok ? parseExchangeFile(read.bytes) : std::nullopt;
  if (!in) {
    // Going on would write back an info text without the mail's attachments.
    std::string text = gafText(kExchangeUnreadable) + "\r\n" + start->exchangeFile;
    // The read error's text is added only when reading failed; a file that was read but did not
    // parse shows just the message and its path.
    if (!read.ok) text = frame::withError(text, read.errorText);
    classes::msgBox(text, MB_OK | MB_ICONERROR, gafText(kCaption), owner, 0);
    return 1;
  }
  // The program directory named in the exchange file becomes the current directory; if that fails,
  // the picker ends with 1 before any window exists.
  if (!frame::changeIntoDirectory(in->progDir)) {
    classes::msgBox(gafText(kChangeDirFailed) + "\r\n" + withoutBackslash(in->progDir), MB_OK | MB_ICONERROR,
                    gafText(kCaption), owner, 0);
    return 1;
  }
  // COM is started for the shell calls the window makes, and the common controls are loaded for
  // the list views and the ComboBoxEx.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  win::loadCommonControls(ICC_LISTVIEW_CLASSES | ICC_USEREX_CLASSES | ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES);
  PickerSetup setup;
  setup.progDir = in->progDir;
  setup.userDir = in->userDir;
  setup.info = in->info;
  setup.exchangeFile = start->exchangeFile;
  setup.disableWindow = disable;
  setup.ownerWindow = owner;
  PickerWindow window(setup);
  // If the window cannot be opened, the program ends with 1 without entering the loop.
  if (!window.open()) return 1;
  const int rc = messageLoop(window);
  CoUninitialize();
  return rc;
}

}  // namespace
}  // namespace ql::attach

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::attach::run(); }
