/*
 * Shows a modal text-input dialog and hands back the typed text only when it is confirmed. run
 * creates the form, lays out the edit box, an optional wrapped caption closed by an etched line,
 * and the OK and Cancel buttons, all measured in twips, then arms an optional time-out timer
 * before entering the modal loop. onMessage keeps OK enabled according to the box's text, confirms
 * or cancels, and treats the timer as a cancel. beforeDispatch stops the timer on the first key or
 * mouse press aimed at the box.
 */
#include "classes/text_input_win.h"

#include "base/text.h"
#include "classes/classes_texts.h"
#include "classes/modal_form_win.h"
#include "classes/window_position_win.h"

namespace ql::classes {
namespace {

constexpr UINT_PTR kTimeoutTimer = 1;

class TextInputForm : public ModalForm {
 public:
  TextInputForm(const TextInputOptions& options) : options_(options) {}

  // If the form cannot be created, this returns false and result is left untouched; result is
  // otherwise written only when the user confirms.
  bool run(HWND owner, std::string& result) {
    DWORD exStyle = options_.stayOnTop ? WS_EX_TOPMOST : 0;
    if (!createForm(owner, options_.title, WS_POPUP | WS_CAPTION | WS_SYSMENU, exStyle)) return false;
    layOut();
    // A zero or negative timeoutMs arms no timer, so the dialog waits indefinitely.
    if (options_.timeoutMs > 0) SetTimer(hwnd(), kTimeoutTimer, static_cast<UINT>(options_.timeoutMs), nullptr);
    runModal(box_);
    if (confirmed_) result = typed_;
    return confirmed_;
  }

 private:
  // Places each block below the previous one with a 120-twip gap, then sizes the window to fit.
  // For example, the client width is two margins plus the 4560-twip box width.
  void layOut() {
    const int margin = twipsX(120), gap = twipsY(120);
    const int width = twipsX(4560);
    const int boxHeight = twipsY(300);
    const int buttonWidth = twipsX(1215), buttonHeight = twipsY(375);
    DWORD boxStyle = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    if (options_.hideInput) boxStyle |= ES_PASSWORD;
    box_ = addControl("EDIT", options_.defaultText, boxStyle, kTextInputBoxId, margin, gap, width, boxHeight,
                      WS_EX_CLIENTEDGE);
    if (options_.hideInput) {
      SendMessageA(box_, EM_SETPASSWORDCHAR, '*', 0);
      // Password input gets '*' and the fixed font in place of the default.
      SendMessageA(box_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont()), FALSE);
    }
    // A maxLen of zero or less leaves the edit control's own limit in place.
    if (options_.maxLen > 0) SendMessageA(box_, EM_LIMITTEXT, static_cast<WPARAM>(options_.maxLen), 0);
    // Selects the whole default text, so the first keystroke replaces it.
    SendMessageA(box_, EM_SETSEL, 0, -1);
    // Bottom of the last block placed, which moves down as the caption area is added.
    int below = gap + boxHeight;
    if (!options_.caption.empty()) {
      // The label area: the wrapped text plus 120 twips, with an etched line along its bottom.
      HDC dc = GetDC(hwnd());
      HGDIOBJ oldFont = SelectObject(dc, guiFont());
      RECT text{0, 0, width, 0};
      DrawTextA(dc, options_.caption.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, oldFont);
      ReleaseDC(hwnd(), dc);
      const int areaTop = below + gap;
      // The area is the text height plus 120 twips; the 2-pixel line sits at its bottom edge, so
      // the line's bottom is the label's bottom plus one gap.
      const int areaHeight = (text.bottom - text.top) + twipsY(120);
      addControl("STATIC", options_.caption, SS_LEFT | SS_NOPREFIX, kTextInputLabelId, margin, areaTop, width,
                 text.bottom - text.top);
      addControl("STATIC", "", SS_ETCHEDHORZ, kTextInputLineId, margin, areaTop + areaHeight - 2, width, 2);
      below = areaTop + areaHeight;
    }
    const int buttonTop = below + gap;
    // OK sits left of Cancel, with a 120-twip space between them, and Cancel's right edge lines up
    // with the box's right edge.
    ok_ = addControl("BUTTON", text(Text::Ok), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
                     margin + width - 2 * buttonWidth - twipsX(120), buttonTop, buttonWidth, buttonHeight);
    addControl("BUTTON", text(Text::Cancel), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, margin + width - buttonWidth,
               buttonTop, buttonWidth, buttonHeight);
    // Runs after ok_ exists and the default text is set, so an empty default disables OK from the
    // start unless canBeEmpty is set.
    updateOk();
    // Converts the wanted client size into a window size using the styles the window actually has;
    // SWP_NOMOVE keeps its position.
    RECT client{0, 0, margin * 2 + width, buttonTop + buttonHeight + gap};
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_EXSTYLE)));
    SetWindowPos(hwnd(), nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The buffer leaves room for the terminator, then is cut to the count GetWindowTextA copied, so
  // no NUL remains in the string.
  std::string boxText() const {
    std::string s(static_cast<std::size_t>(GetWindowTextLengthA(box_)) + 1, '\0');
    s.resize(static_cast<std::size_t>(GetWindowTextA(box_, s.data(), static_cast<int>(s.size()))));
    return s;
  }

  // Text that trim reduces to nothing disables OK, unless canBeEmpty is set.
  void updateOk() { EnableWindow(ok_, options_.canBeEmpty || !trim(boxText()).empty()); }

  void stopTimer() { KillTimer(hwnd(), kTimeoutTimer); }

  // Only presses aimed at the box stop the time-out; input to the buttons or the form itself
  // leaves the timer running.
  void beforeDispatch(const MSG& m) override {
    if (m.hwnd == box_ && (m.message == WM_KEYDOWN || m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN))
      stopTimer();
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_COMMAND:
        if (LOWORD(wParam) == kTextInputBoxId && HIWORD(wParam) == EN_CHANGE) updateOk();
        // IDOK is ignored while OK is disabled, so Enter cannot confirm an empty entry. The text
        // is copied before close, while the box still exists.
        if (LOWORD(wParam) == IDOK && IsWindowEnabled(ok_)) {
          typed_ = boxText();
          confirmed_ = true;
          close();
        }
        // Cancel closes with confirmed_ still false, so run returns false and leaves the caller's
        // result alone.
        if (LOWORD(wParam) == IDCANCEL) close();
        return 0;
      case WM_TIMER:
        // The timer is killed first, so it cannot fire again, and the dialog closes unconfirmed
        // just as Cancel would.
        if (wParam == kTimeoutTimer) {
          stopTimer();
          close();
        }
        return 0;
      default:
        return ModalForm::onMessage(msg, wParam, lParam);
    }
  }

  TextInputOptions options_;
  HWND box_ = nullptr;
  HWND ok_ = nullptr;
  std::string typed_;
  bool confirmed_ = false;
};

}  // namespace

// Each call builds and runs its own form, which ends when the call returns.
bool dlgTextInput(HWND owner, const TextInputOptions& options, std::string& result) {
  TextInputForm form(options);
  return form.run(owner, result);
}

}  // namespace ql::classes
