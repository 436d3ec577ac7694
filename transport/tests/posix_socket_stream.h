#pragma once
// A plain TCP ByteStream over POSIX sockets, for the native tests against the loopback servers.
// Reads wait in short slices so that a set cancel flag is seen; the time-out is the stream's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "base/step_times.h"
#include "transport/byte_stream.h"

namespace ql::transport::testing {

class PosixSocketStream : public ByteStream {
 public:
  explicit PosixSocketStream(std::chrono::milliseconds timeout = std::chrono::seconds(30)) : timeout_(timeout) {}
  ~PosixSocketStream() override { close(); }

  // Connects to 127.0.0.1:port; empty on success, else the system's error text.
  std::string connectLoopback(int port) {
    // Closing first keeps a second connect from leaking the previous descriptor.
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return std::strerror(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::string error = std::strerror(errno);
      close();
      return error;
    }
    return {};
  }

  StreamResult read(std::span<char> buffer, const CancelFlag& cancel) override {
    ql::StepTimer timer(ql::Step::Network);
    if (fd_ < 0) return StreamResult::of(StreamStatus::Closed);
    // The deadline is set per read call, so the time-out measures silence within one read, not a
    // whole transfer.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (true) {
      if (cancel.isSet()) return StreamResult::of(StreamStatus::Cancelled);
      if (std::chrono::steady_clock::now() >= deadline) return StreamResult::of(StreamStatus::TimedOut);
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms slice bounds how late a cancel is noticed; an EINTR or an empty slice just loops
      // back to the checks.
      const int ready = ::poll(&p, 1, 50);
      if (ready < 0 && errno != EINTR) return StreamResult::failed(errno, std::strerror(errno));
      if (ready <= 0) continue;
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n > 0) return StreamResult::ok(static_cast<std::size_t>(n));
      if (n == 0) return StreamResult::of(StreamStatus::Closed);
      if (errno != EINTR) return StreamResult::failed(errno, std::strerror(errno));
    }
  }

  StreamResult write(std::string_view data, const CancelFlag& cancel) override {
    ql::StepTimer timer(ql::Step::Network);
    if (fd_ < 0) return StreamResult::of(StreamStatus::Closed);
    while (!data.empty()) {
      if (cancel.isSet()) return StreamResult::of(StreamStatus::Cancelled);
      // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the test
      // process; EPIPE and ECONNRESET are reported as Closed.
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EPIPE || errno == ECONNRESET) return StreamResult::of(StreamStatus::Closed);
        return StreamResult::failed(errno, std::strerror(errno));
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    // Success carries a count of 0; the caller only learns that all data went out.
    return StreamResult::ok(0);
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::chrono::milliseconds timeout_;
};

}  // namespace ql::transport::testing
