/*
 * Builds and runs the modal options dialog on ModalForm. run creates the form, lays out the
 * controls, fills them from the caller's OptionBoxes, sizes the window to the wanted client area
 * and then runs the modal loop. WM_COMMAND messages reach command, which keeps paired boxes
 * consistent, clamps the typed interval and calls the optional log actions. Only the OK path reads
 * the controls back into the caller's boxes; the chosen sound file is kept in soundFile_ rather
 * than in a control, from show through chooseSound to read.
 */
#include "checker/options_dialog_win.h"

#include <commctrl.h>

#include <vector>

#include "base/text.h"
#include "checker/pingla_texts.h"
#include "classes/modal_form_win.h"
#include "win/file_dialog_win.h"

namespace ql::checker {
namespace {

// Control IDs numbered upward from 100; command dispatches on them, and show and read find
// controls by them.
enum Id {
  kIdAuto = 100,
  kIdInterval,
  kIdOnStart,
  kIdAsk,
  kIdNotWithQuillo,
  kIdOnlyWithDun,
  kIdResetCountdown,
  kIdSilent,
  kIdShowLog,
  kIdDeleteLog,
  kIdLoadAtOnce,
  kIdLoadAsk,
  kIdIcon,
  kIdMessage,
  kIdSound,
  kIdChooseSound,
  kIdNoSoundCard,
  kIdBlink,
  kIdStartQuillo,
  kIdStartManager,
  kIdProgram,
  kIdProgramLine,
  kIdResetTray,
  kIdResetActivate,
  kIdResetCheck,
  kIdResetQuillo,
  kIdStandBy,
  kIdAskOnClose,
  kIdCloseWithQuillo,
};

// Two columns of frames kFrameW wide: the left starts at 8, the right at kRight = 8 + 282 + 8 =
// 298; rows are kRow apart.
constexpr int kRow = 20, kBoxH = 17, kFrameW = 282, kLeft = 8, kRight = kLeft + kFrameW + 8;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

class OptionsDialog : public classes::ModalForm {
 public:
  // boxes_ and actions_ are references, so both must outlive the dialog; runOptionsDialog keeps
  // the dialog inside its own call.
  OptionsDialog(OptionBoxes& boxes, const OptionsDialogActions& actions) : boxes_(boxes), actions_(actions) {}

  bool run(HWND owner) {
    if (!createForm(owner, pinglaText(kOptionsTitle), WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME))
      return false;
    build();
    show(boxes_);
    // The right column ends at 298 + 282 + 8 = 588, and 356 leaves room for the buttons at 324
    // plus 24; AdjustWindowRectEx turns this client size into the outer size for the window's
    // styles.
    RECT client{0, 0, kRight + kFrameW + 8, 356};
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_EXSTYLE)));
    SetWindowPos(hwnd(), nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    // run returns ok_, which only the IDOK branch of command sets.
    runModal(GetDlgItem(hwnd(), IDOK));
    return ok_;
  }

 private:

  // Every check box is an auto check box with a tab stop and height kBoxH.
  HWND box(int id, int text, int x, int y, int w) {
    return addControl("Button", pinglaText(text), kCheck, id, x, y, w, kBoxH);
  }
  // Group boxes take id 0, which command never handles.
  void frame(int text, int x, int y, int h) {
    addControl("Button", pinglaText(text), BS_GROUPBOX, 0, x, y, kFrameW, h);
  }
  // lpszText points into tipTexts_, which lives as long as the dialog; the reserve in build keeps
  // the three tip strings from moving as later ones are added.
  void tip(HWND control, int text) {
    tipTexts_.push_back(pinglaText(text));
    TOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V1_SIZE;
    // With TTF_IDISHWND uId is the control's handle, and TTF_SUBCLASS lets the tooltip see the
    // control's mouse messages without the dialog relaying them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd();
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    ti.lpszText = tipTexts_.back().data();
    SendMessageA(tips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }

  void build() {
    tipTexts_.reserve(8);
    tips_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd(), nullptr, nullptr, nullptr);
    const int x = kLeft + 10, w = kFrameW - 20;
    int y = 8;
    // The check frame spans its seven rows of boxes: 8 + 7 * 20 + 12 = 160.
    frame(kFrameCheck, kLeft, y, 8 + 7 * kRow + 12);
    y += 20;
    box(kIdAuto, kOptAuto, x, y, 112);
    HWND interval = addControl("Edit", "", ES_NUMBER | ES_RIGHT | WS_TABSTOP, kIdInterval, x + 116, y - 1, 38, 19,
                               WS_EX_CLIENTEDGE);
    // Three digits still allow up to 999, so the clamp to 500 in command is needed.
    SendMessageA(interval, EM_SETLIMITTEXT, 3, 0);
    addControl("Static", pinglaText(kOptMinutes), 0, 0, x + 160, y + 1, 60, kBoxH);
    box(kIdOnStart, kOptOnStart, x, y += kRow, w);
    box(kIdAsk, kOptAsk, x, y += kRow, w);
    box(kIdNotWithQuillo, kOptNotWithQuillo, x, y += kRow, w);
    box(kIdOnlyWithDun, kOptOnlyWithDun, x, y += kRow, w);
    box(kIdResetCountdown, kOptResetCountdown, x, y += kRow, w);
    box(kIdSilent, kOptSilent, x, y += kRow, 180);
    // The two log buttons sit on the silent box's row, to the right of its 180-wide box.
    tip(addControl("Button", "...", WS_TABSTOP, kIdShowLog, x + 186, y - 1, 24, 19), kTipShowLog);
    tip(addControl("Button", "X", WS_TABSTOP, kIdDeleteLog, x + 214, y - 1, 24, 19), kTipDeleteLog);

    // y still holds the silent row, so the reset frame starts 38 below it.
    y += kRow + 18;
    frame(kFrameReset, kLeft, y, 8 + 4 * kRow + 8);
    y += 20;
    box(kIdResetTray, kOptResetTray, x, y, w);
    box(kIdResetActivate, kOptResetActivate, x, y += kRow, w);
    box(kIdResetCheck, kOptResetCheck, x, y += kRow, w);
    box(kIdResetQuillo, kOptResetQuillo, x, y += kRow, w);

    const int rx = kRight + 10;
    y = 8;
    frame(kFrameNewMail, kRight, y, 8 + 9 * kRow + 12);
    y += 20;
    // The two load boxes share a row; command checks At once whenever Ask is checked.
    box(kIdLoadAtOnce, kOptLoadAtOnce, rx, y, 100);
    box(kIdLoadAsk, kOptLoadAsk, rx + 104, y, w - 104);
    box(kIdIcon, kOptIcon, rx, y += kRow, w);
    box(kIdMessage, kOptMessage, rx, y += kRow, w);
    box(kIdSound, kOptSound, rx, y += kRow, 100);
    // The sound row holds the play box, the choose button and the no-sound-card box side by side.
    tip(addControl("Button", "...", WS_TABSTOP, kIdChooseSound, rx + 102, y - 1, 24, 19), kTipChooseSound);
    box(kIdNoSoundCard, kOptNoSoundCard, rx + 136, y, w - 136);
    box(kIdBlink, kOptBlink, rx, y += kRow, w);
    box(kIdStartQuillo, kOptStartQuillo, rx, y += kRow, w);
    box(kIdStartManager, kOptStartManager, rx, y += kRow, w);
    box(kIdProgram, kOptProgram, rx, y += kRow, w);
    HWND line =
        addControl("Edit", "", ES_AUTOHSCROLL | WS_TABSTOP, kIdProgramLine, rx, y += kRow, w, 20, WS_EX_CLIENTEDGE);
    // 500 matches the cut takeOver applies to the program line.
    SendMessageA(line, EM_SETLIMITTEXT, 500, 0);

    y += kRow + 18;
    frame(kFrameExtras, kRight, y, 8 + 3 * kRow + 8);
    y += 20;
    box(kIdStandBy, kOptStandBy, rx, y, w);
    box(kIdAskOnClose, kOptAskOnClose, rx, y += kRow, w);
    box(kIdCloseWithQuillo, kOptCloseWithQuillo, rx, y += kRow, w);

    const int by = 324;
    // OK spans 404 to 488 and Cancel 504 to 588, right-aligned with the right frame.
    addControl("Button", pinglaText(kOk), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, kRight + kFrameW - 176, by, 84, 24);
    addControl("Button", pinglaText(kCancel), WS_TABSTOP, IDCANCEL, kRight + kFrameW - 84, by, 84, 24);
  }

  // Sets every check box from its field, then the two edits; the interval is shown exactly as
  // given.
  void show(const OptionBoxes& b) {
    const std::pair<int, bool> boxes[] = {
        {kIdAuto, b.autoCheck},
        {kIdOnStart, b.onStart},
        {kIdAsk, b.ask},
        {kIdNotWithQuillo, b.notWithQuillo},
        {kIdOnlyWithDun, b.onlyWithDun},
        {kIdResetCountdown, b.resetCountdown},
        {kIdSilent, b.silent},
        {kIdLoadAtOnce, b.loadAtOnce},
        {kIdLoadAsk, b.loadAsk},
        {kIdIcon, b.icon},
        {kIdMessage, b.message},
        {kIdSound, b.sound.play},
        {kIdNoSoundCard, b.sound.noSoundCard},
        {kIdBlink, b.blink},
        {kIdStartQuillo, b.startQuillo},
        {kIdStartManager, b.startManager},
        {kIdProgram, b.program},
        {kIdResetTray, b.resetTray},
        {kIdResetActivate, b.resetActivate},
        {kIdResetCheck, b.resetCheck},
        {kIdResetQuillo, b.resetQuillo},
        {kIdStandBy, b.standBy},
        {kIdAskOnClose, b.askOnClose},
        {kIdCloseWithQuillo, b.closeWithQuillo},
    };
    for (auto [id, on] : boxes) setChecked(id, on);
    SetWindowTextA(item(kIdInterval), std::to_string(b.interval).c_str());
    SetWindowTextA(item(kIdProgramLine), b.programLine.c_str());
    soundFile_ = b.sound.file;
  }

  // Builds a fresh OptionBoxes from the controls; the sound file comes from soundFile_, which
  // chooseSound may have changed.
  OptionBoxes read() const {
    OptionBoxes b{};
    b.autoCheck = checked(kIdAuto);
    b.interval = toInt(textOf(kIdInterval), 0);
    b.onStart = checked(kIdOnStart);
    b.ask = checked(kIdAsk);
    b.notWithQuillo = checked(kIdNotWithQuillo);
    b.onlyWithDun = checked(kIdOnlyWithDun);
    b.resetCountdown = checked(kIdResetCountdown);
    b.silent = checked(kIdSilent);
    b.loadAtOnce = checked(kIdLoadAtOnce);
    b.loadAsk = checked(kIdLoadAsk);
    b.icon = checked(kIdIcon);
    b.message = checked(kIdMessage);
    b.sound = {checked(kIdSound), soundFile_, checked(kIdNoSoundCard)};
    b.blink = checked(kIdBlink);
    b.startQuillo = checked(kIdStartQuillo);
    b.startManager = checked(kIdStartManager);
    b.program = checked(kIdProgram);
    b.programLine = textOf(kIdProgramLine);
    b.resetTray = checked(kIdResetTray);
    b.resetActivate = checked(kIdResetActivate);
    b.resetCheck = checked(kIdResetCheck);
    b.resetQuillo = checked(kIdResetQuillo);
    b.standBy = checked(kIdStandBy);
    b.askOnClose = checked(kIdAskOnClose);
    b.closeWithQuillo = checked(kIdCloseWithQuillo);
    return b;
  }

  // The file dialog opens on the current sound file; cancelling changes nothing, while a choice
  // also checks the play box, since storedSound drops the file when play is off.
  void chooseSound() {
    win::FileDialogOptions o;
    o.owner = hwnd();
    o.title = pinglaText(kTipChooseSound);
    o.filter = pinglaText(kSoundFilter);
    o.defaultExt = "*.wav";
    o.fileName = soundFile_;
    std::string path;
    if (!win::openFileDialog(o, path)) return;
    soundFile_ = path;
    setChecked(kIdSound, true);
  }

  void command(int id, int code) {
    switch (id) {
      case IDOK:
        boxes_ = read();
        ok_ = true;
        close();
        return;
      case IDCANCEL: close(); return;
      case kIdInterval:
        // Rewriting the text raises another EN_CHANGE, which then sees 500 and does not beep, so
        // the clamping stops there; e.g. typing 7 after 50 gives 507, which becomes 500 with a
        // beep.
        if (code == EN_CHANGE) {
          const TypedInterval t = typedInterval(toInt(textOf(kIdInterval), 0));
          if (t.beep) {
            MessageBeep(MB_OK);
            SetWindowTextA(item(kIdInterval), std::to_string(t.value).c_str());
          }
        }
        return;
      case kIdLoadAsk:
        // Checking Ask also checks At once; unchecking At once leaves Ask as it is, and
        // newMailLoadOf then ignores it.
        if (checked(kIdLoadAsk)) setChecked(kIdLoadAtOnce, true);
        return;
      case kIdNoSoundCard:
        if (checked(kIdNoSoundCard)) setChecked(kIdSound, true);
        return;
      case kIdStartQuillo:
        // The two start boxes exclude each other, matching the single number newMailStartQuillo
        // stores.
        if (checked(kIdStartQuillo)) setChecked(kIdStartManager, false);
        return;
      case kIdStartManager:
        if (checked(kIdStartManager)) setChecked(kIdStartQuillo, false);
        return;
      case kIdChooseSound: chooseSound(); return;
      case kIdShowLog:
        // Both log actions are optional; an empty function is skipped.
        if (actions_.showLog) actions_.showLog(hwnd());
        return;
      case kIdDeleteLog:
        if (actions_.deleteLog) actions_.deleteLog(hwnd());
        return;
      default: return;
    }
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) {
      command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    }
    // The close button goes through close() like Cancel, so ok_ stays false and boxes_ is not
    // written.
    if (msg == WM_CLOSE) {
      close();
      return 0;
    }
    return ModalForm::onMessage(msg, wParam, lParam);
  }

  OptionBoxes& boxes_;
  const OptionsDialogActions& actions_;
  std::string soundFile_;
  HWND tips_ = nullptr;
  std::vector<std::string> tipTexts_;
  bool ok_ = false;
};

}  // namespace

bool runOptionsDialog(HWND owner, OptionBoxes& boxes, const OptionsDialogActions& actions) {
  OptionsDialog d(boxes, actions);
  return d.run(owner);
}

}  // namespace ql::checker
