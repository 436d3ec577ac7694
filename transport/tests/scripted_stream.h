#pragma once
// A POP3 server played from a script: each client line must be the next one the script expects,
// and gets its scripted answer, after which the server may stall, drop the connection, fail, or
// pause until the client has cancelled. Reads never block: where a real stream would wait, this
// one reports a time-out, so a test can never hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "transport/byte_stream.h"

namespace ql::transport::testing {

enum class After {
  Continue,  // nothing more until the client speaks
  Stall,     // the server goes silent: the stream's time-out fires
  Drop,      // the server closes the connection
  Fail,      // the connection breaks with a system error
  Pause,     // nothing until the client cancels; then `later` follows
};

struct Step {
  std::string client;  // the line the client must send, without CR LF
  std::string server;  // what the server answers
  After after = After::Continue;
  std::string later = {};  // sent after a Pause, once the client has cancelled
};

class ScriptedStream : public ByteStream {
 public:
  ScriptedStream(std::string greeting, std::vector<Step> steps, std::size_t chunk = 8192,
                 After afterGreeting = After::Continue)
      : steps_(std::move(steps)), out_(std::move(greeting)), after_(afterGreeting), chunk_(chunk) {}

  // Called where the server has nothing to send (as a timer would fire while a real read waits).
  std::function<void()> onWait;
  // A server that allows pipelining: the client may send before it has read every answer, and
  // the answers queue up in order. Once a step stalls or drops, later lines get no answer.
  bool pipelining = false;

  StreamResult read(std::span<char> buffer, const CancelFlag& cancel) override {
    ++reads;
    if (closed_) return StreamResult::of(StreamStatus::Closed);
    if (outPos_ < out_.size()) {
      std::size_t n = std::min({buffer.size(), chunk_, out_.size() - outPos_});
      std::memcpy(buffer.data(), out_.data() + outPos_, n);
      outPos_ += n;
      return StreamResult::ok(n);
    }
    if (onWait) onWait();
    if (cancel.isSet()) return StreamResult::of(StreamStatus::Cancelled);
    switch (after_) {
      case After::Drop: return StreamResult::of(StreamStatus::Closed);
      case After::Fail: return StreamResult::failed(10054, "Die Verbindung wurde zur\xFC" "ckgesetzt.");
      case After::Pause:
        out_ = later_;
        outPos_ = 0;
        after_ = After::Continue;
        return read(buffer, cancel);
      default: return StreamResult::of(StreamStatus::TimedOut);
    }
  }

  StreamResult write(std::string_view data, const CancelFlag&) override {
    ++writes;
    if (closed_) return StreamResult::of(StreamStatus::Closed);
    if (outPos_ < out_.size() && after_ != After::Drop && !pipelining)
      ADD_FAILURE() << "the client spoke before reading the whole answer: " << std::string(data);
    pendingIn_ += data;
    for (auto at = pendingIn_.find("\r\n"); at != std::string::npos; at = pendingIn_.find("\r\n")) {
      std::string line = pendingIn_.substr(0, at);
      pendingIn_.erase(0, at + 2);
      commands.push_back(line);
      if (pipelining) {
        out_.erase(0, outPos_);
        outPos_ = 0;
        if (after_ != After::Continue) continue;  // the server no longer answers
      } else {
        out_.clear();
        outPos_ = 0;
      }
      const bool scripted = next_ < steps_.size() && steps_[next_].client == line;
      if (line == "QUIT" && !scripted) {
        out_ += "+OK bye\r\n";  // an unscripted QUIT is always fine
      } else if (line == "CAPA" && !scripted) {
        out_ += "-ERR unknown command\r\n";  // unscripted, the server predates CAPA
      } else if (next_ >= steps_.size() || steps_[next_].client != line) {
        ADD_FAILURE() << "unexpected client line: " << line;
        out_ += "-ERR unscripted\r\n";
        after_ = After::Continue;
      } else {
        const Step& s = steps_[next_++];
        out_ += s.server;
        after_ = s.after;
        later_ = s.later;
      }
    }
    return StreamResult::ok(data.size());
  }

  void close() override { closed_ = true; }

  bool allStepsDone() const { return next_ == steps_.size(); }
  bool isClosed() const { return closed_; }

  std::vector<std::string> commands;
  int reads = 0;
  int writes = 0;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::string out_;
  std::size_t outPos_ = 0;
  After after_;
  std::string later_;
  std::string pendingIn_;
  std::size_t chunk_;
  bool closed_ = false;
};

}  // namespace ql::transport::testing
