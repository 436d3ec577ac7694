#include "win/toolbar_win.h"

#include <commctrl.h>

#include "win/common_controls_win.h"

namespace ql::win {

bool Toolbar::create(HWND parent, int id, DWORD style) {
  loadCommonControls(ICC_BAR_CLASSES);
  hwnd_ = createControl(TOOLBARCLASSNAMEA, parent, id, TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | style, RECT{});
  if (hwnd_) SendMessageA(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  return hwnd_ != nullptr;
}

void Toolbar::setImages(HIMAGELIST images) {
  SendMessageA(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
}

void Toolbar::addButton(int command, int image, const std::string& text, BYTE style) {
  TBBUTTON b{};
  b.iBitmap = image >= 0 ? image : I_IMAGENONE;
  b.idCommand = command;
  b.fsState = TBSTATE_ENABLED;
  b.fsStyle = static_cast<BYTE>(BTNS_BUTTON | style);
  b.iString = text.empty() ? -1 : reinterpret_cast<INT_PTR>(text.c_str());
  SendMessageA(hwnd_, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b));
}

void Toolbar::addSeparator() {
  TBBUTTON b{};
  b.fsStyle = BTNS_SEP;
  SendMessageA(hwnd_, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b));
}

void Toolbar::enable(int command, bool on) { SendMessageA(hwnd_, TB_ENABLEBUTTON, static_cast<WPARAM>(command), on); }
void Toolbar::check(int command, bool on) { SendMessageA(hwnd_, TB_CHECKBUTTON, static_cast<WPARAM>(command), on); }
bool Toolbar::isEnabled(int command) const {
  return SendMessageA(hwnd_, TB_ISBUTTONENABLED, static_cast<WPARAM>(command), 0) != 0;
}
bool Toolbar::isChecked(int command) const {
  return SendMessageA(hwnd_, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0;
}
void Toolbar::autoSize() { SendMessageA(hwnd_, TB_AUTOSIZE, 0, 0); }

SIZE Toolbar::idealSize() const {
  SIZE s{};
  SendMessageA(hwnd_, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&s));
  return s;
}

}  // namespace ql::win
