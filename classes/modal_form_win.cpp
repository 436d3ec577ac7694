/*
 * Base of the modal forms. createForm registers one window class for this module and creates the
 * hidden frame, passing `this` so that windowProc can route messages to the virtual onMessage.
 * Subclasses add controls, size the window and call runModal, which runs its own message loop with
 * the dialog keys until close() sets the done flag or the window is destroyed. The destructor
 * destroys the window and the fixed font that createForm made.
 */
#include "classes/modal_form_win.h"

#include "classes/window_position_win.h"

#include <vector>

namespace ql::classes {
namespace {
constexpr const char* kFormClass = "QlClassesForm";

// Finds the module holding this code from the address of this function, so the class and the
// controls belong to this DLL rather than the host executable. The reference count is left
// unchanged, so nothing needs freeing.
HINSTANCE moduleOfThisCode() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&moduleOfThisCode), &module);
  return module;
}
}  // namespace

HWND ModalForm::combo(int id, int x, int y, int w, const std::vector<std::string>& items, bool editable) {
  // The height passed is that of the dropped-down list, not of the closed box.
  HWND c = addControl("ComboBox", "", (editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP, id, x, y,
                      w, 220);
  for (const auto& s : items) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  return c;
}

void ModalForm::sizeClient(int w, int h) {
  RECT r{0, 0, w, h};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

std::string ModalForm::textOf(int id) const {
  std::vector<char> buf(static_cast<std::size_t>(GetWindowTextLengthA(item(id))) + 1);
  GetWindowTextA(item(id), buf.data(), static_cast<int>(buf.size()));
  // Reading through data() ends the text at the first NUL.
  return buf.data();
}

ModalForm::~ModalForm() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  if (fixedFont_) DeleteObject(fixedFont_);
}

// GetClassInfoExA finds a class an earlier form already registered, so registration happens once
// per module.
bool ModalForm::createForm(HWND owner, const std::string& caption, DWORD style, DWORD exStyle) {
  HINSTANCE instance = moduleOfThisCode();
  WNDCLASSEXA wc{};
  if (!GetClassInfoExA(instance, kFormClass, &wc)) {
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ModalForm::windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    if (!RegisterClassExA(&wc)) return false;
  }
  // An owner handle that is no longer a window is dropped, and the form is then ownerless.
  owner_ = owner && IsWindow(owner) ? owner : nullptr;
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fixedFont_ = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
  // `this` travels in the create parameters and reaches windowProc with WM_NCCREATE.
  hwnd_ = CreateWindowExA(exStyle | WS_EX_DLGMODALFRAME, kFormClass, caption.c_str(), style, 0, 0, 100, 100,
                          owner_, nullptr, instance, this);
  return hwnd_ != nullptr;
}

HWND ModalForm::addControl(const char* cls, const std::string& text, DWORD style, int id, int x, int y,
                           int w, int h, DWORD exStyle) {
  HWND c = CreateWindowExA(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), moduleOfThisCode(), nullptr);
  SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return c;
}

void ModalForm::runModal(HWND focus) {
  centreOnOwner(hwnd_, owner_);
  // The owner is re-enabled afterwards only if this call disabled it. An owner already disabled,
  // for example by an outer modal form, stays disabled.
  const bool ownerWasEnabled = owner_ && IsWindowEnabled(owner_);
  if (ownerWasEnabled) EnableWindow(owner_, FALSE);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  if (focus) SetFocus(focus);
  done_ = false;
  MSG m;
  while (!done_ && IsWindow(hwnd_)) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    // A return of 0 means WM_QUIT was taken from the queue, and posting it again lets the
    // enclosing loop end too. A negative return is an error and also ends the loop.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));  // for the outer loop
      break;
    }
    if (got < 0) break;
    beforeDispatch(m);
    // IsDialogMessageA handles Tab, Enter and Esc, and turns Enter and Esc into WM_COMMAND with
    // IDOK or IDCANCEL for onMessage.
    if (IsDialogMessageA(hwnd_, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (ownerWasEnabled) EnableWindow(owner_, TRUE);
  // The window is only hidden here; the destructor destroys it.
  if (IsWindow(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
  if (owner_) SetActiveWindow(owner_);
}

LRESULT ModalForm::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE only ends the modal loop, instead of letting DefWindowProcA destroy the window.
  if (msg == WM_CLOSE) {
    close();
    return 0;
  }
  return DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK ModalForm::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Stores the object in GWLP_USERDATA. Any message arriving before this one finds null there and
  // goes to DefWindowProcA.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<ModalForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ModalForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // On final destruction the link is cleared and the loop told to stop, so no later message
  // reaches the object.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->done_ = true;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return self->onMessage(msg, wParam, lParam);
}

}  // namespace ql::classes
