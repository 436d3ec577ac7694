#pragma once
// The actions of the plug-in (`Action`): the requests waiting for the action timer, and each one
// carried out against the clipboard or a file with its reply to the main program.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "base/files.h"
#include "qlpgp/pgp_action.h"
#include "qlpgp/plugin_options.h"
#include "qlpgp/plugin_protocol.h"

namespace ql::qlpgp {

// What an action needs of the program around it.
class ActionHost {
 public:
  virtual ~ActionHost() = default;
  // The clipboard's text (ANSI); empty when it holds none.
  virtual std::string clipboardText() = 0;
  virtual void setClipboardText(const std::string& text) = 0;
  // Sends the reply's bytes to the owner window (WM_COPYDATA with the request's code).
  virtual void reply(std::uintptr_t owner, unsigned kind, const std::string& bytes) = 0;
  // The back-end chosen by the options.
  virtual PgpBackend& backend() = 0;
  virtual void forgetPassphrase() = 0;
};

class ActionRunner {
 public:
  ActionRunner(ActionHost& host, const PluginOptions& options) : host_(host), options_(options) {}

  // Requests wait in order: each gets its own reply, none replaces another.
  void enqueue(unsigned kind, std::string_view text) { queue_.push_back(parseActionRequest(kind, text)); }
  bool pending() const { return !queue_.empty(); }
  // Carries out the oldest waiting request and replies to it.
  void runNext();
  void run(const ActionRequest& request);

 private:
  struct Outcome {
    int result = 0;
    int error = 0;
    std::string text;
  };
  Outcome decrypt(const ActionRequest& request);
  Outcome encryptClipboard(const ActionRequest& request);
  Outcome encryptFile(const ActionRequest& request);
  Outcome encryptOutcome(PgpJob& job, ActionResult result);
  PgpJob newJob(const ActionRequest& request) const;

  ActionHost& host_;
  const PluginOptions& options_;
  std::deque<ActionRequest> queue_;
};

}  // namespace ql::qlpgp
