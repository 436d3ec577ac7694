#pragma once
// The frame of the library's own dialogs: a top-level window of controls, shown modally over
// its owner, with the dialog keys (Tab, Enter for "OK", Esc for cancel).
#include <windows.h>

#include <string>
#include <vector>

namespace ql::classes {

class ModalForm {
 public:
  virtual ~ModalForm();
  ModalForm() = default;
  ModalForm(const ModalForm&) = delete;
  ModalForm& operator=(const ModalForm&) = delete;

  HWND hwnd() const { return hwnd_; }

 protected:
  // Creates the (hidden) window; the caller adds its controls, sizes it and calls runModal.
  bool createForm(HWND owner, const std::string& caption, DWORD style, DWORD exStyle);
  // Centres on the owner, shows, disables the owner and dispatches until close() is called.
  void runModal(HWND focus);
  void close() { done_ = true; }

  HWND addControl(const char* cls, const std::string& text, DWORD style, int id, int x, int y, int w,
                  int h, DWORD exStyle = 0);
  HFONT guiFont() const { return font_; }
  HFONT fixedFont() const { return fixedFont_; }

  // The form's controls by id.
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  bool checked(int id) const { return SendMessageA(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void setChecked(int id, bool on) { SendMessageA(item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
  std::string textOf(int id) const;
  void setText(int id, const std::string& text) { SetWindowTextA(item(id), text.c_str()); }
  // A drop-down list (or, when editable, a drop-down box one can type into) filled with items.
  HWND combo(int id, int x, int y, int w, const std::vector<std::string>& items, bool editable = false);
  int comboIndex(int id) const { return static_cast<int>(SendMessageA(item(id), CB_GETCURSEL, 0, 0)); }
  void setComboIndex(int id, int i) { SendMessageA(item(id), CB_SETCURSEL, static_cast<WPARAM>(i), 0); }
  // Sizes the window so that its client area is w x h.
  void sizeClient(int w, int h);

  virtual LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Every message of the modal loop passes here first (to see keys and clicks of controls).
  virtual void beforeDispatch(const MSG&) {}

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HFONT font_ = nullptr;
  HFONT fixedFont_ = nullptr;
  bool done_ = false;
};

}  // namespace ql::classes
