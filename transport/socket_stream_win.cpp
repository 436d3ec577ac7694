/*
 * Implements the Winsock TCP stream that the mail protocols read and write through. Each socket is
 * made non-blocking: open starts the connect, connect then waits for it, and read and write wait
 * and retry after WSAEWOULDBLOCK. wait polls select in short slices and dispatches the thread's
 * window messages between them, so a timer can set the cancel flag during a blocking call.
 * Failures become StreamResults that carry the system's message text.
 */
#include "transport/socket_stream_win.h"

#include <ws2tcpip.h>

#include <algorithm>

#include "base/step_times.h"

namespace ql::transport {
namespace {

// The same value serves as the select slice and as the least gap between two message pumps in
// read.
constexpr DWORD kSliceMs = 20;  // how often a wait looks at the window messages and the cancel

std::string systemText(int error) {
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  std::string text(buf, n);
  // System messages end in a period and CR LF, and these are trimmed so that other words can
  // follow the text. When the system has no text (n is 0), the number is shown instead.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "Socket-Fehler " + std::to_string(error) : text;
}

}  // namespace

bool startSockets() {
  WSADATA wsa;
  return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}

void stopSockets() { WSACleanup(); }

void letMessagesThrough() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Reposting keeps the quit for the outer message loop, which would otherwise never see it.
    // Messages still queued behind it stay unprocessed here.
    if (m.message == WM_QUIT) {  // the program is ending: leave it for the main loop
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

StreamResult socketFailure(int error) { return StreamResult::failed(error, systemText(error)); }

// The first IPv4 address of the host.
StreamResult resolve(const std::string& host, int port, sockaddr_in& address) {
  addrinfo hints{};
  // Only IPv4 is asked for and only the first result is used, so a host with IPv6 addresses alone
  // fails to resolve.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
    return socketFailure(rc ? rc : WSAHOST_NOT_FOUND);
  address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  return StreamResult::ok(0);
}

StreamResult SocketStream::open(const std::string& host, int port, HWND window, UINT message) {
  // Any earlier socket is closed first, so open can be called again on the same stream.
  close();
  sockaddr_in address{};
  if (auto r = resolve(host, port, address); r.status != StreamStatus::Ok) return r;
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return socketFailure(WSAGetLastError());
  if (window) {
    // the notices also make the socket non-blocking
    if (WSAAsyncSelect(socket_, window, message, FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
      int error = WSAGetLastError();
      close();
      return socketFailure(error);
    }
    noticeWindow_ = window;
  } else {
    u_long nonBlocking = 1;
    ioctlsocket(socket_, FIONBIO, &nonBlocking);
  }
  // On a non-blocking socket, connect usually reports WSAEWOULDBLOCK while the connect is still in
  // progress, and that is not treated as a failure.
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      close();
      return socketFailure(error);
    }
  }
  return StreamResult::ok(0);
}

StreamResult SocketStream::connect(const std::string& host, int port, const CancelFlag& cancel) {
  auto opened = open(host, port);
  if (opened.status != StreamStatus::Ok) return opened;
  // Writability marks the end of the connect, whether it succeeded or not, and SO_ERROR tells
  // which.
  auto waited = wait(true, cancel);
  if (waited.status != StreamStatus::Ok) {
    close();
    return waited;
  }
  int error = 0;
  int size = sizeof error;
  getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
  if (error != 0) {
    close();
    return socketFailure(error);
  }
  return StreamResult::ok(0);
}

StreamResult SocketStream::connectAsync(const std::string& host, int port, HWND window, UINT message) {
  return open(host, port, window, message);
}

void SocketStream::stopNotices() {
  // An event mask of 0 stops the notices.
  if (socket_ != INVALID_SOCKET && noticeWindow_) WSAAsyncSelect(socket_, noticeWindow_, 0, 0);
  noticeWindow_ = nullptr;
}

StreamResult SocketStream::wait(bool forWriting, const CancelFlag& cancel) {
  // The time-out counts from the start of each wait, so it limits a silence, not a whole transfer.
  // The unsigned subtraction stays right when GetTickCount wraps.
  const DWORD start = GetTickCount();
  while (true) {
    if (cancel.isSet()) return StreamResult::of(StreamStatus::Cancelled);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket_, &set);
    fd_set failed = set;
    timeval slice{0, static_cast<long>(kSliceMs * 1000)};
    // A failed connect shows up in the exception set, which is checked before success is reported.
    int n = select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, &failed, &slice);
    if (n == SOCKET_ERROR) return socketFailure(WSAGetLastError());
    if (n > 0) {
      if (FD_ISSET(socket_, &failed)) {
        int error = 0;
        int size = sizeof error;
        getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
        return socketFailure(error ? error : WSAECONNRESET);
      }
      return StreamResult::ok(0);
    }
    // This runs only after a slice with nothing ready. The cancel is looked at again because a
    // dispatched timer may just have set it.
    letMessagesThrough();
    lastPump_ = GetTickCount();
    if (cancel.isSet()) return StreamResult::of(StreamStatus::Cancelled);
    if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs_)) return StreamResult::of(StreamStatus::TimedOut);
  }
}

StreamResult SocketStream::read(std::span<char> buffer, const CancelFlag& cancel) {
  StepTimer timer(Step::Network);
  if (socket_ == INVALID_SOCKET) return StreamResult::of(StreamStatus::Closed);
  // a fast transfer never waits: let the messages through now and then all the same
  if (GetTickCount() - lastPump_ >= kSliceMs) {
    letMessagesThrough();
    lastPump_ = GetTickCount();
  }
  if (cancel.isSet()) return StreamResult::of(StreamStatus::Cancelled);
  while (true) {
    // The size is capped at 1 MiB so that it fits the int that recv takes.
    int n = recv(socket_, buffer.data(), static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 20)), 0);
    if (n > 0) return StreamResult::ok(static_cast<std::size_t>(n));
    if (n == 0) return StreamResult::of(StreamStatus::Closed);
    int error = WSAGetLastError();
    // A reset by the peer is read as a closed connection, the same as an orderly close.
    if (error != WSAEWOULDBLOCK) return error == WSAECONNRESET ? StreamResult::of(StreamStatus::Closed) : socketFailure(error);
    auto waited = wait(false, cancel);
    if (waited.status != StreamStatus::Ok) return waited;
  }
}

StreamResult SocketStream::write(std::string_view data, const CancelFlag& cancel) {
  StepTimer timer(Step::Network);
  if (socket_ == INVALID_SOCKET) return StreamResult::of(StreamStatus::Closed);
  std::size_t sent = 0;
  // The loop runs until every byte is out, and a partial send continues from `sent`.
  while (sent < data.size()) {
    int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, 1 << 20));
    int n = send(socket_, data.data() + sent, chunk, 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) return socketFailure(error);
    auto waited = wait(true, cancel);
    if (waited.status != StreamStatus::Ok) return waited;
  }
  return StreamResult::ok(sent);
}

void SocketStream::close() {
  if (socket_ == INVALID_SOCKET) return;
  stopNotices();
  closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

}  // namespace ql::transport

namespace ql::transport {

std::string SocketStream::localAddress() const {
  sockaddr_in address{};
  int length = sizeof address;
  // Only an IPv4 local address is given, and anything else yields an empty string.
  if (socket_ == INVALID_SOCKET || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sin_family != AF_INET)
    return {};
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : std::string();
}

}  // namespace ql::transport
