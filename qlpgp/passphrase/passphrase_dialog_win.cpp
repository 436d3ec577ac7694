/*
 * Shows a modal passphrase dialog whose input box is a custom window: the dialog keeps the typed
 * characters itself and paints them, masked or plain, in a fixed-pitch font. show builds the form
 * and controls, starts an optional timeout and runs the modal loop. Every exit after the window is
 * made goes through finish, which stops both timers, saves the three check boxes into the settings
 * and clears the typed text unless OK was chosen. While the anti-sniffer box is checked and the
 * box has focus, a key timer sends fake keystrokes with SendInput, which the box ignores while
 * feeding_ is set. Test helpers read the state through a message guarded by a cookie.
 */
#include "qlpgp/passphrase/passphrase_dialog_win.h"

#include "classes/window_position_win.h"
#include "qlpgp/passphrase/passphrase_cache.h"
#include "qlpgp/passphrase/passphrase_texts.h"

#include <atomic>

namespace ql::qlpgp {
namespace {

constexpr const char* kBoxClass = "QlPassphraseBox";
// Timer ids on the dialog window: kKeyTimer paces the fake keys and kTimeoutTimer cancels the
// dialog.
constexpr UINT_PTR kKeyTimer = 1;
constexpr UINT_PTR kTimeoutTimer = 2;
// Test queries, carried out on the dialog's thread; only a sender knowing the cookie is answered.
constexpr UINT kTestQuery = WM_APP + 0x51;

// Finds the module that contains this function, so the box class is registered and looked up in
// this module even when it is a DLL; the module's reference count is not changed.
HINSTANCE moduleOfThisCode() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&moduleOfThisCode), &module);
  return module;
}

// The high bit of GetAsyncKeyState means the key is down right now.
bool held(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

}  // namespace

// The test hooks' way in.
struct PassphraseDialogAccess {
  enum What { Shown, Length, Timeout, TimeoutRunning, Fed, Arrived, KeyTimerRunning, Tick };
  struct Query {
    What what;
    std::string text;
    long long number = 0;
  };
  // Set only while ask's SendMessage is in progress. The handler reads it on the dialog thread
  // while ask is blocked, so the Query on ask's stack is still valid.
  static std::atomic<Query*> pending;
  static WPARAM cookie() {
    // Drawn once per process and never zero because of the + 1, so a stray kTestQuery with wParam
    // 0 is never answered.
    static const WPARAM value = static_cast<WPARAM>(randomBelow(0x7fffffff)) + 1;
    return value;
  }
  // Runs inside the dialog's message handler, so it reads and changes dialog state on the dialog's
  // own thread. Tick runs one fake-key round just as the timer would.
  static void answer(PassphraseDialog& d, Query& q) {
    switch (q.what) {
      case Shown: q.text = d.visibleText(); break;
      case Length: q.number = static_cast<long long>(d.typed_.size()); break;
      case Timeout: q.number = d.timeoutSetMs_; break;
      case TimeoutRunning: q.number = d.timeoutRunning_; break;
      case Fed: q.number = d.fedKeys_; break;
      case Arrived: q.number = d.fedKeysArrived_; break;
      case KeyTimerRunning: q.number = d.keyTimerRunning_; break;
      case Tick: d.keyTick(); break;
    }
  }
  // SendMessageA returns only after the dialog thread has handled the query, so q is filled when
  // it is returned.
  static Query ask(HWND dialog, What what) {
    Query q{what, {}, 0};
    pending.store(&q);
    SendMessageA(dialog, kTestQuery, cookie(), 0);
    pending.store(nullptr);
    return q;
  }
};
std::atomic<PassphraseDialogAccess::Query*> PassphraseDialogAccess::pending{nullptr};

PassphraseDialog::PassphraseDialog(const PassphraseDialogSettings& settings) : settings_(settings) {}

// The timers belong to the dialog window, so they are killed only while it exists. The close
// button's subclass is released before the box and font are destroyed.
PassphraseDialog::~PassphraseDialog() {
  if (hwnd()) {
    KillTimer(hwnd(), kKeyTimer);
    KillTimer(hwnd(), kTimeoutTimer);
  }
  closeButton_.release();
  if (box_ && IsWindow(box_)) DestroyWindow(box_);
  if (boxFont_) DeleteObject(boxFont_);
}

// Gives the typed text only after OK (result 1); any other result gives an empty string.
std::string PassphraseDialog::passphrase() const { return result_ == 1 ? typed_.text() : std::string(); }

// Returns 1 for OK and 2 for Cancel, Escape, close, timeout or the window going away. If the form
// cannot be made, result_ is returned unchanged.
int PassphraseDialog::show(HWND owner) {
  const auto& texts = passphraseTexts();
  const std::string caption = settings_.randomCaption ? makeRandomCaption() : texts.text(kPassphraseCaption);
  // no system menu: the caption button closes the dialog
  if (!createForm(owner, caption, WS_POPUP | WS_CAPTION, WS_EX_TOPMOST)) return result_;
  layOut();
  setChecked(kMaskBoxId, settings_.maskInput);
  setChecked(kCacheBoxId, settings_.cache);
  setChecked(kAntiSnifferBoxId, settings_.antiKeyboardSniffer);
  // The caption's close button stands in for the system menu and cancels with result 2.
  closeButton_.style = classes::TitleButton::Close;
  closeButton_.positionFromRight = 1;
  closeButton_.onClick = [this] { finish(2); };
  closeButton_.subClass(hwnd());
  // The interval comes from timeoutInterval and is kept for the tests. timeoutRunning_ lets
  // stopTimeout skip a second KillTimer.
  if (settings_.timeoutMs > 0) {
    timeoutSetMs_ = timeoutInterval(settings_.timeoutMs);
    SetTimer(hwnd(), kTimeoutTimer, timeoutSetMs_, nullptr);
    timeoutRunning_ = true;
  }
  runModal(box_);  // centred on the screen when shown (WM_SHOWWINDOW)
  // Once the modal loop ends, both timers are killed and their flags cleared, whatever path ended
  // it.
  KillTimer(hwnd(), kKeyTimer);
  KillTimer(hwnd(), kTimeoutTimer);
  keyTimerRunning_ = timeoutRunning_ = false;
  if (!closing_) finish(2);  // the window went away without an answer
  return result_;
}

// Sizes are given in twips and converted to pixels. Controls are placed top to bottom from y, and
// the window is then resized so that its client area just holds them.
void PassphraseDialog::layOut() {
  using classes::twipsX;
  using classes::twipsY;
  const auto& texts = passphraseTexts();
  const int margin = twipsX(120), gap = twipsY(60);
  const int width = twipsX(4920);
  const int boxHeight = twipsY(330), checkHeight = twipsY(255);
  const int buttonWidth = twipsX(1215), buttonHeight = twipsY(375);

  WNDCLASSEXA wc{};
  // The box class is registered once per module; later dialogs find it through GetClassInfoExA.
  if (!GetClassInfoExA(moduleOfThisCode(), kBoxClass, &wc)) {
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &PassphraseDialog::boxProc;
    wc.hInstance = moduleOfThisCode();
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kBoxClass;
    RegisterClassExA(&wc);
  }
  // Courier New 9.75 pt
  HDC screen = GetDC(nullptr);
  // The negative height asks for the character height rather than the cell height, at the screen's
  // vertical DPI.
  const int fontHeight = -MulDiv(975, GetDeviceCaps(screen, LOGPIXELSY), 7200);
  ReleaseDC(nullptr, screen);
  boxFont_ = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");

  int y = margin;
  // this is passed as the creation parameter, so boxProc can tie the window to the dialog in
  // WM_NCCREATE.
  box_ = CreateWindowExA(WS_EX_CLIENTEDGE, kBoxClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, margin, y, width,
                         boxHeight, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPassphraseBoxId)),
                         moduleOfThisCode(), this);
  y += boxHeight + gap * 2;
  const int checkWidth = width - twipsX(600);
  addControl("BUTTON", texts.text(kMaskBox), WS_TABSTOP | BS_AUTOCHECKBOX, kMaskBoxId, margin, y, checkWidth,
             checkHeight);
  y += checkHeight + gap;
  addControl("BUTTON", texts.text(kCacheBox), WS_TABSTOP | BS_AUTOCHECKBOX, kCacheBoxId, margin, y, checkWidth,
             checkHeight);
  y += checkHeight + gap;
  addControl("BUTTON", texts.text(kAntiSnifferBox), WS_TABSTOP | BS_AUTOCHECKBOX, kAntiSnifferBoxId, margin, y,
             checkWidth, checkHeight);
  y += checkHeight + gap * 3;
  addControl("STATIC", "", SS_LEFT | SS_NOPREFIX, kActivityLabelId, margin, y + twipsY(60), twipsX(400),
             checkHeight);
  // Both buttons are right-aligned: Cancel ends at the box's right edge, and OK sits one button
  // width plus 120 twips to its left.
  addControl("BUTTON", texts.text(kOkButton), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
             margin + width - 2 * buttonWidth - twipsX(120), y, buttonWidth, buttonHeight);
  addControl("BUTTON", texts.text(kCancelButton), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, margin + width - buttonWidth,
             y, buttonWidth, buttonHeight);
  // The client size is the content plus margins; AdjustWindowRectEx turns it into the outer size
  // for the form's current styles.
  RECT client{0, 0, margin * 2 + width, y + buttonHeight + margin};
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_EXSTYLE)));
  SetWindowPos(hwnd(), nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs once: closing_ makes later calls return at once, so a timer or button arriving during close
// cannot change the result. The check boxes are read back into settings_ before the window closes,
// and the typed text is cleared for any result but 1.
void PassphraseDialog::finish(int result) {
  if (closing_) return;
  closing_ = true;
  stopTimeout();
  stopKeyTimer();
  settings_.maskInput = checked(kMaskBoxId);
  settings_.cache = checked(kCacheBoxId);
  settings_.antiKeyboardSniffer = checked(kAntiSnifferBoxId);
  result_ = result;
  if (result != 1) typed_.clear();
  close();
}

void PassphraseDialog::stopTimeout() {
  if (!timeoutRunning_) return;
  KillTimer(hwnd(), kTimeoutTimer);
  timeoutRunning_ = false;
}

// Starts only while the dialog is open and the anti-sniffer box is checked, using the interval
// chosen by the previous tick.
void PassphraseDialog::startKeyTimer() {
  if (closing_ || !checked(kAntiSnifferBoxId)) return;
  SetTimer(hwnd(), kKeyTimer, keyIntervalMs_, nullptr);
  keyTimerRunning_ = true;
}

void PassphraseDialog::stopKeyTimer() {
  KillTimer(hwnd(), kKeyTimer);
  keyTimerRunning_ = false;
}

void PassphraseDialog::setActivity(std::string_view text) { setText(kActivityLabelId, std::string(text)); }

// Each tick stops its own timer, moves the activity label through four steps, and sends one press
// and release of a random character, trying up to nine characters to find one the layout can type.
// fedKeys_ counts a tick only when both events are accepted. letFedKeysThrough then pumps messages
// with feeding_ still set, so the box drops the fake input. The timer restarts with a new interval
// only if the dialog is not paused and the box still has focus.
void PassphraseDialog::keyTick() {
  // A held Alt or Ctrl would turn the fake key into a shortcut
  if (feeding_ || closing_ || held(VK_MENU) || held(VK_CONTROL)) return;
  stopKeyTimer();
  feeding_ = true;
  setActivity(activityStep(activityStep_));
  activityStep_ = (activityStep_ + 1) % 4;
  // a character the keyboard layout has no key for cannot be fed: another one then
  char c = pickFakeKey();
  for (int i = 0; i < 8 && VkKeyScanA(c) == -1; ++i) c = pickFakeKey();
  INPUT input[2]{};
  input[0].type = INPUT_KEYBOARD;
  // The low byte of VkKeyScanA's result is the virtual key; its shift-state byte is not sent.
  input[0].ki.wVk = LOBYTE(VkKeyScanA(c));
  input[0].ki.wScan = LOBYTE(OemKeyScan(static_cast<WORD>(static_cast<unsigned char>(c))));
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // Remembered so WM_KEYUP can recognise the release of this fed key.
  fedVk_ = static_cast<BYTE>(input[0].ki.wVk);
  fedKeyArrived_ = false;
  if (SendInput(2, input, sizeof(INPUT)) == 2) {
    ++fedKeys_;
    letFedKeysThrough();
  }
  feeding_ = false;
  keyIntervalMs_ = nextKeyInterval();
  if (!paused_ && GetFocus() == box_) startKeyTimer();
}

// The first loop gives up after 25 idle waits of 20 ms (about half a second with nothing arriving)
// or when the dialog starts closing. A WM_QUIT is posted again and stops the pumping, so the outer
// modal loop still sees it.
void PassphraseDialog::letFedKeysThrough() {
  // Until the fed key's release reached the box (the character it made comes before it), then
  // whatever else is waiting. The box ignores all of it while feeding_ is set.
  MSG m;
  int idleRounds = 0;
  while (!fedKeyArrived_ && idleRounds < 25 && !closing_) {
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      ++idleRounds;
    }
  }
  while (!closing_ && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Measures with the box font selected, so visibleTail keeps the end of the text that fits the
// client width less a small inset. The mask box decides between masked and plain text.
std::string PassphraseDialog::visibleText() const {
  RECT r;
  GetClientRect(box_, &r);
  HDC dc = GetDC(box_);
  HGDIOBJ old = SelectObject(dc, boxFont_);
  const auto width = [dc](std::string_view s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  std::string visible = visibleTail(typed_.shown(checked(kMaskBoxId)), width, r.right - classes::twipsX(60));
  SelectObject(dc, old);
  ReleaseDC(box_, dc);
  return visible;
}

// The painted copy is wiped after drawing, so the shown text does not stay behind in freed memory.
void PassphraseDialog::paintBox() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box_, &ps);
  RECT r;
  GetClientRect(box_, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  std::string text = visibleText();
  HGDIOBJ old = SelectObject(dc, boxFont_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  TextOutA(dc, classes::twipsX(30), (r.bottom - tm.tmHeight) / 2, text.data(), static_cast<int>(text.size()));
  wipe(text);
  SelectObject(dc, old);
  EndPaint(box_, &ps);
}

// Characters arrive as WM_CHAR after translation, so layout and Shift are already applied. While
// feeding_ is set, key and character messages are dropped, except the key-up that marks the fed
// key's arrival.
LRESULT PassphraseDialog::onBoxMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      // the characters (and so the letters of the check boxes' shortcuts) belong to the box
      return DLGC_WANTCHARS;
    case WM_PAINT:
      paintBox();
      return 0;
    case WM_KEYDOWN:
      if (feeding_) return 0;
      // Any real key press stops the timeout, so the dialog does not cancel while the user is
      // typing.
      stopTimeout();
      if (wParam == VK_RETURN) finish(1);
      else if (wParam == VK_ESCAPE) finish(2);
      return 0;
    case WM_KEYUP:
      if (feeding_ && static_cast<BYTE>(wParam) == fedVk_ && !fedKeyArrived_) {
        fedKeyArrived_ = true;
        ++fedKeysArrived_;
      }
      return 0;
    case WM_CHAR:
      if (feeding_) return 0;
      // Backspace on empty text beeps. A character that append refuses is dropped without a
      // repaint.
      if (wParam == VK_BACK) {
        if (!typed_.backspace()) MessageBeep(MB_OK);
      } else if (!typed_.append(static_cast<char>(wParam))) {
        return 0;
      }
      InvalidateRect(box_, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      startKeyTimer();
      return 0;
    case WM_KILLFOCUS:
      stopKeyTimer();
      setActivity("");
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(box_);
      return 0;
    default:
      return DefWindowProcA(box_, msg, wParam, lParam);
  }
}

// WM_NCCREATE carries the dialog pointer from CreateWindowExA; it is stored in GWLP_USERDATA and
// box_ is set. Messages before that, and WM_NCDESTROY after the link is cleared, go to
// DefWindowProcA.
LRESULT CALLBACK PassphraseDialog::boxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<PassphraseDialog*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->box_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<PassphraseDialog*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self || msg == WM_NCDESTROY) {
    if (self) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  return self->onBoxMessage(msg, wParam, lParam);
}

// Called for each message before the modal loop dispatches it, so a real key press aimed at the
// box stops the timeout even when the dialog keys consume it.
void PassphraseDialog::beforeDispatch(const MSG& m) {
  // Enter and Escape are taken by the dialog keys before the box sees them
  if (m.hwnd == box_ && m.message == WM_KEYDOWN && !feeding_) stopTimeout();
}

// WM_COMMAND maps OK to result 1 and Cancel to 2. Toggling the mask box repaints the input box,
// and unchecking the anti-sniffer box stops feeding at once.
LRESULT PassphraseDialog::onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: finish(1); break;
        case IDCANCEL: finish(2); break;
        case kMaskBoxId: InvalidateRect(box_, nullptr, FALSE); break;
        case kAntiSnifferBoxId:
          if (!checked(kAntiSnifferBoxId)) {
            stopKeyTimer();
            setActivity("");
          }
          break;
        default: break;
      }
      return 0;
    // The timeout cancels with result 2; the key timer runs one feeding round.
    case WM_TIMER:
      if (wParam == kTimeoutTimer) finish(2);
      else if (wParam == kKeyTimer) keyTick();
      return 0;
    case WM_ACTIVATE:
      // Deactivation pauses the key timer, so no fake keys are sent while another window is
      // active. Reactivation puts focus back on the box and restarts the timer unless the dialog
      // is closing.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (keyTimerRunning_ || feeding_) {  // a tick being fed does not start it again
          stopKeyTimer();
          paused_ = true;
          setActivity("");
        }
      } else if (!closing_) {
        SetFocus(box_);  // WM_SETFOCUS starts the key timer again
        paused_ = false;
        if (!keyTimerRunning_ && GetFocus() == box_) startKeyTimer();
      }
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(box_);
      return 0;
    case WM_SHOWWINDOW:
      if (wParam) classes::centreOnOwner(hwnd(), nullptr);  // on the screen, not the owner
      return ModalForm::onMessage(msg, wParam, lParam);
    case WM_CLOSE:
      finish(2);
      return 0;
    // Only a message carrying the process's cookie, with a query pending, is answered.
    case kTestQuery:
      if (wParam == PassphraseDialogAccess::cookie()) {
        if (auto* q = PassphraseDialogAccess::pending.load()) PassphraseDialogAccess::answer(*this, *q);
      }
      return 0;
    default:
      return ModalForm::onMessage(msg, wParam, lParam);
  }
}

namespace passphrase_dialog_testing {
using A = PassphraseDialogAccess;
// Each helper sends one query to the dialog and blocks until the dialog thread has filled it in.
std::string shownText(HWND dialog) { return A::ask(dialog, A::Shown).text; }
std::size_t typedLength(HWND dialog) { return static_cast<std::size_t>(A::ask(dialog, A::Length).number); }
unsigned timeoutInterval(HWND dialog) { return static_cast<unsigned>(A::ask(dialog, A::Timeout).number); }
bool timeoutRunning(HWND dialog) { return A::ask(dialog, A::TimeoutRunning).number != 0; }
int fedKeys(HWND dialog) { return static_cast<int>(A::ask(dialog, A::Fed).number); }
int fedKeysArrived(HWND dialog) { return static_cast<int>(A::ask(dialog, A::Arrived).number); }
bool keyTimerRunning(HWND dialog) { return A::ask(dialog, A::KeyTimerRunning).number != 0; }
void keyTick(HWND dialog) { A::ask(dialog, A::Tick); }
}  // namespace passphrase_dialog_testing

}  // namespace ql::qlpgp
