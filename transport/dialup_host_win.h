#pragma once
// The exchange with the client's dial-up module QLINET32.EXE on Windows: start it without focus,
// let window messages through until it answers on the module's window, pass a cancel on to it.
#include <windows.h>

#include <functional>
#include <optional>

#include "transport/network_start.h"

namespace ql::transport {

class DialupHostWin : public DialupHost {
 public:
  // `apiMessage` is the registered "Quillo_Api"; `report` gives the module's own start report.
  DialupHostWin(UINT apiMessage, std::function<void()> report);
  ~DialupHostWin() override;

  void reportNetworkStart() override;
  bool startDialup(const DialupCommand& command, std::string& systemError) override;
  int waitForDialupAnswer() override;

  // For the answer window's procedure: takes a "Quillo_Api" code while an answer is awaited;
  // false for codes that are not the dial-up module's answers.
  bool takeAnswer(int code);
  // The module's cancel (its Cancel button, its end): passed on to the dial-up module while it runs.
  void requestCancel() { cancelRequested_ = true; }
  // Whether a bring-up is waiting for the dial-up module.
  bool running() const { return waiting_; }

 private:
  UINT apiMessage_;
  std::function<void()> report_;
  HANDLE process_ = nullptr;
  std::optional<int> answer_;
  bool cancelRequested_ = false;
  bool waiting_ = false;
};

}  // namespace ql::transport
