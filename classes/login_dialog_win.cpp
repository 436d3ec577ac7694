/*
 * Builds and runs the login form on top of ModalForm: a label, a list of login names in the order
 * of the records, a password box, and OK and cancel buttons, all laid out in twips. OK or a double
 * click in the list asks findAcceptedRecord about the selected login and the typed password, and
 * only a match fills the result and closes the form. A timer closes the form unaccepted unless a
 * click in the list or a key in the password box stops it first. Cancel and the caption button
 * also close it unaccepted.
 */
#include "classes/login_dialog_win.h"

#include "classes/classes_texts.h"
#include "classes/login_rules.h"
#include "classes/modal_form_win.h"
#include "classes/msgbox_win.h"
#include "classes/title_button_win.h"
#include "classes/window_position_win.h"

namespace ql::classes {
namespace {

constexpr UINT_PTR kTimeoutTimer = 1;

// Keeps a reference to the caller's records, so that vector must outlive the form. The list has no
// sort style, so list row i is record i.
class LoginForm : public ModalForm {
 public:
  LoginForm(const std::string& caption, const std::vector<UserRecord>& users, int timeoutMs)
      : caption_(caption), users_(users), timeoutMs_(timeoutMs) {}

  // If the window cannot be created, the default result (not accepted) comes back. With exactly
  // one user the row is already selected, so focus starts in the password box; otherwise it starts
  // in the list.
  LoginDialogResult run(HWND owner) {
    // no system menu: the caption button closes the form
    if (!createForm(owner, caption_, WS_POPUP | WS_CAPTION, WS_EX_TOPMOST)) return result_;
    layOut();
    closeButton_.style = TitleButton::Close;
    closeButton_.positionFromRight = 1;
    closeButton_.onClick = [this] { close(); };
    closeButton_.subClass(hwnd());
    // A time-out of 0 or less starts no timer, and the form then waits until the user closes it.
    if (timeoutMs_ > 0) SetTimer(hwnd(), kTimeoutTimer, static_cast<UINT>(timeoutMs_), nullptr);
    runModal(users_.size() == 1 ? password_ : list_);
    return result_;
  }

 private:
  // Places controls top to bottom with a running y, and the final y plus margins gives the client
  // height. AdjustWindowRectEx then adds the caption and frame to get the window size.
  void layOut() {
    const int margin = twipsX(120), gap = twipsY(90);
    const int width = twipsX(3600), labelHeight = twipsY(240);
    const int listHeight = twipsY(1400), boxHeight = twipsY(300);
    const int buttonWidth = twipsX(1215), buttonHeight = twipsY(375);
    int y = gap;
    addControl("STATIC", text(Text::LoginLabel), SS_LEFT, -1, margin, y, width, labelHeight);
    y += labelHeight;
    list_ = addControl("LISTBOX", "", WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                       kLoginListId, margin, y, width, listHeight);
    for (const UserRecord& u : users_) SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u.login.c_str()));
    // Selects the first name so that confirming without a click still has a selection.
    SendMessageA(list_, LB_SETCURSEL, 0, 0);
    y += listHeight + gap;
    addControl("STATIC", text(Text::PasswordLabel), SS_LEFT, -1, margin, y, width, labelHeight);
    y += labelHeight;
    password_ = addControl("EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, kLoginPasswordId,
                           margin, y, width, boxHeight, WS_EX_CLIENTEDGE);
    SendMessageA(password_, EM_SETPASSWORDCHAR, '#', 0);
    SendMessageA(password_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont()), FALSE);
    y += boxHeight + gap * 2;
    addControl("BUTTON", text(Text::Ok), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
               margin + width - 2 * buttonWidth - twipsX(120), y, buttonWidth, buttonHeight);
    addControl("BUTTON", text(Text::Cancel), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, margin + width - buttonWidth, y,
               buttonWidth, buttonHeight);
    RECT client{0, 0, margin * 2 + width, y + buttonHeight + gap * 2};
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_EXSTYLE)));
    SetWindowPos(hwnd(), nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  std::string passwordText() const {
    // Sized for the length plus the terminating NUL, then cut to the count actually copied.
    std::string s(static_cast<std::size_t>(GetWindowTextLengthA(password_)) + 1, '\0');
    s.resize(static_cast<std::size_t>(GetWindowTextA(password_, s.data(), static_cast<int>(s.size()))));
    return s;
  }

  void confirm() {
    const LRESULT sel = SendMessageA(list_, LB_GETCURSEL, 0, 0);
    // With no selection, or an index past the records, the form stays open.
    if (sel == LB_ERR || static_cast<std::size_t>(sel) >= users_.size()) return;
    const std::string& login = users_[static_cast<std::size_t>(sel)].login;
    const std::string typed = passwordText();
    if (auto found = findAcceptedRecord(users_, login, typed)) {
      result_ = {true, *found, login, typed};
      close();
      return;
    }
    // A rejected empty password gets no message, only focus back in the box. A wrong one shows a
    // message with the same time-out, then selects the whole text so new typing replaces it.
    if (!typed.empty()) {
      msgBox(text(Text::WrongPassword), MB_ICONSTOP, caption_, hwnd(), timeoutMs_);
      SendMessageA(password_, EM_SETSEL, 0, -1);
    }
    SetFocus(password_);
  }

  // Runs before dialog processing in the modal loop, so it sees clicks and keys sent to the child
  // controls, which never reach the form's own onMessage.
  void beforeDispatch(const MSG& m) override {
    const bool click = m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDOWN;
    if ((m.hwnd == list_ && click) || (m.hwnd == password_ && m.message == WM_KEYDOWN))
      KillTimer(hwnd(), kTimeoutTimer);
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == kLoginListId && HIWORD(wParam) == LBN_DBLCLK))
          confirm();
        else if (LOWORD(wParam) == IDCANCEL)
          close();
        return 0;
      case WM_TIMER:
        // The timer is killed before closing so it cannot fire again while the loop ends.
        if (wParam == kTimeoutTimer) {
          KillTimer(hwnd(), kTimeoutTimer);
          close();
        }
        return 0;
      default:
        return ModalForm::onMessage(msg, wParam, lParam);
    }
  }

  std::string caption_;
  const std::vector<UserRecord>& users_;
  int timeoutMs_;
  HWND list_ = nullptr;
  HWND password_ = nullptr;
  TitleButton closeButton_;
  LoginDialogResult result_;
};

}  // namespace

LoginDialogResult showLoginDialog(HWND owner, const std::string& caption, const std::vector<UserRecord>& users,
                                  int timeoutMs) {
  LoginForm form(caption, users, timeoutMs);
  return form.run(owner);
}

}  // namespace ql::classes
