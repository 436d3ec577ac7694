#pragma once
// frmPassphrase: the passphrase dialog. The typed text is drawn by the dialog itself and kept
// scrambled while it is typed; it can be masked, the dialog closes itself after a time-out, and
// while the box has the focus random fake keystrokes are fed into the keyboard input, so that a
// keyboard recorder gets noise mixed into the passphrase.
#include <windows.h>

#include "classes/modal_form_win.h"
#include "classes/title_button_win.h"
#include "qlpgp/passphrase/passphrase_entry.h"

#include <string>

namespace ql::qlpgp {

// The properties set before the dialog is shown.
struct PassphraseDialogSettings {
  unsigned timeoutMs = 0;  // 0: no time-out
  bool maskInput = true;
  bool cache = false;
  bool randomCaption = false;
  bool antiKeyboardSniffer = true;
};

// Control ids.
inline constexpr int kPassphraseBoxId = 100;
inline constexpr int kMaskBoxId = 101;
inline constexpr int kCacheBoxId = 102;
inline constexpr int kAntiSnifferBoxId = 103;
inline constexpr int kActivityLabelId = 104;

class PassphraseDialog : private classes::ModalForm {
 public:
  explicit PassphraseDialog(const PassphraseDialogSettings& settings);
  ~PassphraseDialog() override;

  // Shows the dialog modally over `owner` (may be null); the Result: 1 OK, 2 cancelled.
  int show(HWND owner);

  int result() const { return result_; }
  // The typed passphrase after OK, else empty.
  std::string passphrase() const;
  // The check boxes as the user left them.
  bool maskInput() const { return settings_.maskInput; }
  bool cache() const { return settings_.cache; }
  bool antiKeyboardSniffer() const { return settings_.antiKeyboardSniffer; }

 private:
  friend struct PassphraseDialogAccess;

  void layOut();
  void finish(int result);
  void stopTimeout();
  void startKeyTimer();
  void stopKeyTimer();
  void keyTick();
  void letFedKeysThrough();
  void setActivity(std::string_view text);
  std::string visibleText() const;
  void paintBox();
  LRESULT onBoxMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void beforeDispatch(const MSG& m) override;
  static LRESULT CALLBACK boxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  PassphraseDialogSettings settings_;
  TypedPassphrase typed_;
  classes::TitleButton closeButton_;
  HWND box_ = nullptr;
  HFONT boxFont_ = nullptr;
  int result_ = 2;
  bool closing_ = false;
  unsigned timeoutSetMs_ = 0;
  bool timeoutRunning_ = false;
  bool keyTimerRunning_ = false;
  unsigned keyIntervalMs_ = kFirstKeyIntervalMs;
  bool feeding_ = false;
  bool paused_ = false;
  int activityStep_ = 0;
  BYTE fedVk_ = 0;
  bool fedKeyArrived_ = false;
  int fedKeys_ = 0;
  int fedKeysArrived_ = 0;
};

// For tests on another thread of the same process: each call is carried out on the dialog's
// own thread.
namespace passphrase_dialog_testing {
// The text the box draws now.
std::string shownText(HWND dialog);
std::size_t typedLength(HWND dialog);
// The time-out timer's interval when it was started (0: none); whether it still runs.
unsigned timeoutInterval(HWND dialog);
bool timeoutRunning(HWND dialog);
// Fake keystrokes sent, and those of them that reached the box.
int fedKeys(HWND dialog);
int fedKeysArrived(HWND dialog);
bool keyTimerRunning(HWND dialog);
// One tick of the key timer, as when it fires.
void keyTick(HWND dialog);
}  // namespace passphrase_dialog_testing

}  // namespace ql::qlpgp
