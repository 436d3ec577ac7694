#pragma once
// The byte stream the POP3 engine talks through. The Windows side implements it over Winsock,
// with SChannel for secure connections; tests use a scripted stream.
#include <atomic>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ql::transport {

// Set from outside a blocking call (on Windows: from a timer that fires while the call lets
// window messages through) to make the stream give up with StreamStatus::Cancelled.
class CancelFlag {
 public:
  void set() { flag_.store(true); }
  void clear() { flag_.store(false); }
  bool isSet() const { return flag_.load(); }

 private:
  std::atomic<bool> flag_{false};
};

enum class StreamStatus {
  Ok,
  Closed,     // the peer closed the connection (read: no more bytes)
  TimedOut,   // nothing arrived within the connection's time-out
  Cancelled,  // the cancel flag was seen
  Failed,     // any other error, with its number and text
};

struct StreamResult {
  StreamStatus status = StreamStatus::Ok;
  std::size_t bytes = 0;    // read: bytes placed in the buffer
  int errorNumber = 0;      // Failed: the system's or the secure channel's number (26781..26784)
  std::string errorText;    // Failed: its description

  static StreamResult ok(std::size_t bytes) { return {StreamStatus::Ok, bytes, 0, {}}; }
  static StreamResult of(StreamStatus status) { return {status, 0, 0, {}}; }
  static StreamResult failed(int number, std::string text) { return {StreamStatus::Failed, 0, number, std::move(text)}; }
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Blocks until at least one byte is there and returns up to buffer.size() bytes, or returns
  // Closed, TimedOut, Cancelled or Failed. A read that did not return Ok consumed nothing.
  virtual StreamResult read(std::span<char> buffer, const CancelFlag& cancel) = 0;
  // Writes all of `data`, or fails.
  virtual StreamResult write(std::string_view data, const CancelFlag& cancel) = 0;
  virtual void close() = 0;
};

}  // namespace ql::transport
