#pragma once
// The window of a module program: it carries the module's window properties for its whole
// life, starts the module's work once the message loop runs, takes the main program's new
// window handle and its cancel request (acted on from a short timer, never inside the sender's
// call), and when it goes it releases the main program and tells everyone that it has ended.
#include <windows.h>

#include <vector>

#include "frame/link_win.h"
#include "frame/messenger_win.h"
#include "win/message_window_win.h"

namespace ql::frame {

struct ModuleWindowSetup {
  std::vector<const char*> properties;  // set on creation, removed when the window goes
  UINT notifyMessage = 0;               // the module's message ("Quillo_Check", "Quillo_Send")
  int cancelCode = 0;                   // the main program's cancel on that message; 0 for none
  UINT cancelDelayMs = 10;              // from the cancel request to cancelRequested()
  UINT apiMessage = 0;                  // "Quillo_Api"
  int endedCode = 0;                    // broadcast on "Quillo_Api" when the window goes; 0 for none
};

class ModuleWindow : public win::MessageWindow {
 public:
  // `mainWindow` is the "ActHwnd=" window the link starts with.
  ModuleWindow(const ModuleWindowSetup& setup, Messenger& messenger, HWND mainWindow);

  // create() makes the window; the messenger then shows its boxes over it.
  // Posts the start notice: started() runs once the message loop runs.
  void startWork();

  MainLink& link() { return link_; }
  bool cancelRequested() const { return cancelRequested_; }

 protected:
  // The module's work, from the start notice.
  virtual void started() {}
  // The main program asked to cancel (the messenger is quiet from now on).
  virtual void cancelling() {}
  // The window goes: last reports to the main program, before the properties are removed.
  virtual void closing() {}
  // The module's own messages, seen before the frame's; true when taken.
  virtual bool handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) final;

  Messenger& messenger_;

 private:
  ModuleWindowSetup setup_;
  MainLink link_;
  bool cancelRequested_ = false;
};

}  // namespace ql::frame
