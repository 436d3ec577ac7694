#pragma once
// A TCP connection over Winsock for the mail protocols. Every wait lets window messages through,
// so that a cancel armed by a timer and the notice of an asynchronous connect still arrive.
#include <winsock2.h>
#include <windows.h>

#include <string>

#include "transport/byte_stream.h"

namespace ql::transport {

// Winsock for the process; true when it is ready.
bool startSockets();
void stopSockets();

// Dispatches the messages waiting for this thread (the modules' long calls do this while they wait).
void letMessagesThrough();

class SocketStream : public ByteStream {
 public:
  explicit SocketStream(int timeoutSeconds) : timeoutMs_(timeoutSeconds > 0 ? timeoutSeconds * 1000 : 60000) {}
  ~SocketStream() override { close(); }
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // Connects and waits for it (letting messages through).
  StreamResult connect(const std::string& host, int port, const CancelFlag& cancel);
  // Starts connecting and returns at once: `window` then gets `message` with the socket event in
  // the low word of lParam (16 connect, 32 close) and the error number in the high word.
  StreamResult connectAsync(const std::string& host, int port, HWND window, UINT message);
  // After the asynchronous connect: no more notices, back to waiting calls.
  void stopNotices();
  bool connected() const { return socket_ != INVALID_SOCKET; }
  // Our end's address in numbers ("192.0.2.1"); empty when not connected.
  std::string localAddress() const;

  StreamResult read(std::span<char> buffer, const CancelFlag& cancel) override;
  StreamResult write(std::string_view data, const CancelFlag& cancel) override;
  void close() override;

 private:
  // Starts the connect; with a window, its notices report the outcome.
  StreamResult open(const std::string& host, int port, HWND window = nullptr, UINT message = 0);
  // Waits until the socket can be read (or written), the time-out passes or the cancel is seen.
  StreamResult wait(bool forWriting, const CancelFlag& cancel);

  SOCKET socket_ = INVALID_SOCKET;
  HWND noticeWindow_ = nullptr;
  int timeoutMs_;
  DWORD lastPump_ = 0;
};

// A Winsock error as "text": the system's description.
StreamResult socketFailure(int error);

}  // namespace ql::transport
