#pragma once
// What every module run needs from the program around it: notifications to the main program,
// message boxes, password prompts and the message pump with its cancel. Each run's own host
// interface adds its connections; the module gives the Windows forms, tests give their own.
#include <cstdint>
#include <string>

namespace ql::frame {

class RunHost {
 public:
  virtual ~RunHost() = default;

  // Notifications to the main program on the module's message: a number or an ANSI text.
  virtual void notify(int code, std::int64_t value) = 0;
  virtual void notifyText(int code, const std::string& text) = 0;

  // The module's message box (in an unattended run: the log line and the automatic answer).
  virtual int message(const std::string& text, int style) = 0;
  // A password prompt labelled `label`; empty when cancelled.
  virtual std::string askPassword(const std::string& label) = 0;

  // Lets pending window messages through; true when the run is to stop.
  virtual bool letMessagesThrough() = 0;
  virtual bool cancelled() const = 0;
};

}  // namespace ql::frame
