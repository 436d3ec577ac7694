#pragma once
// The Windows forms of what every run asks of its module (RunHost): notifications through the
// module's link to the main program, the module's message box and password prompt, and the
// message pump. A module's host derives from RunHostWin<ItsHostInterface> and adds its
// connections.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/step_times.h"
#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "win/message_window_win.h"

namespace ql::frame {

struct RunHostSetup {
  HWND window = nullptr;       // the module window
  MainLink* link = nullptr;    // to the main program
  Messenger* messenger = nullptr;
  int progressCode = 0;        // the module's progress notification, thinned
  std::string passwordTitle;   // caption of the password prompt
  std::vector<int> freshTargetCodes;  // sent to the main window looked up again just before
};

template <class Host>
class RunHostWin : public Host {
 public:
  explicit RunHostWin(const RunHostSetup& setup) : setup_(setup) {}

  void notify(int code, std::int64_t value) override {
    // A progress bar cannot show more than a few steps a second, and every message to the main
    // program costs more than a chunk of mail: progress in between is left out, its ends never.
    if (code == setup_.progressCode) {
      const DWORD now = GetTickCount();
      if (value != 0 && value != 100 && now - lastProgressMs_ < kProgressIntervalMs) return;
      lastProgressMs_ = now;
    }
    StepTimer timer(Step::Notifications);
    lookUpMainIfDue(code);
    setup_.link->number(code, static_cast<LPARAM>(value));
    notifiedSincePump_ = true;
  }
  void notifyText(int code, const std::string& text) override {
    StepTimer timer(Step::Notifications);
    lookUpMainIfDue(code);
    setup_.link->text(code, text);
    notifiedSincePump_ = true;
  }

  int message(const std::string& text, int style) override {
    if (cancelled_) return automaticAnswer(style);  // a cancelled run shows nothing more
    return setup_.messenger->show(text, style);
  }
  // The module window is invisible during a run: the prompt then stays on top of everything.
  std::string askPassword(const std::string& label) override {
    return setup_.messenger->askPassword(setup_.window, setup_.passwordTitle, label, !IsWindowVisible(setup_.window));
  }

  // The runs ask after every chunk of a few hundred bytes, and under Wine every look into the
  // queue is a call to its server: the queue is looked at after a notification (the main
  // program's answer to one, such as a cancel, is then seen at once) and otherwise a few times
  // a second, often enough for a click on Cancel.
  bool letMessagesThrough() override {
    const DWORD now = GetTickCount();
    if (!notifiedSincePump_ && now - lastPumpMs_ < kPumpIntervalMs) return cancelled_;
    notifiedSincePump_ = false;
    lastPumpMs_ = now;
    StepTimer timer(Step::Messages);
    if (!win::dispatchPending()) cancelled_ = true;  // the module is closing
    return cancelled_;
  }
  bool cancelled() const override { return cancelled_; }

 protected:
  static constexpr DWORD kProgressIntervalMs = 100;
  static constexpr DWORD kPumpIntervalMs = 20;

  void lookUpMainIfDue(int code) {
    const auto& codes = setup_.freshTargetCodes;
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) setup_.link->lookUpMainAgain();
  }

  RunHostSetup setup_;
  bool cancelled_ = false;
  DWORD lastProgressMs_ = 0;
  DWORD lastPumpMs_ = 0;
  bool notifiedSincePump_ = true;  // the first look comes at once
};

}  // namespace ql::frame
