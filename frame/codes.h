#pragma once
// Names of the window properties and registered messages the client and its modules share,
// and the negative 16-bit codes carried in wParam.
#include <cstdint>

namespace ql::frame {

namespace prop {
inline constexpr const char* kMain = "quillo_wndprop_main";
inline constexpr const char* kCheck = "quillo_wndprop_check";
inline constexpr const char* kChecking = "quillo_wndprop_checking";
inline constexpr const char* kSend = "quillo_wndprop_send";
inline constexpr const char* kPingla = "quillo_wndprop_pingla";
inline constexpr const char* kBroadcast = "quillo_wndprop_broadcast";
inline constexpr const char* kInet = "quillo_wndprop_inet";
}  // namespace prop

namespace msg {
inline constexpr const char* kApi = "Quillo_Api";
inline constexpr const char* kCheck = "Quillo_Check";
inline constexpr const char* kSend = "Quillo_Send";
inline constexpr const char* kAsyncPopConnect = "Quillo_AsyncPopConnect";
inline constexpr const char* kAsyncSmtpConnect = "Quillo_AsyncSmtpConnect";
inline constexpr const char* kPinglaTray = "Pingla_Tray";
}  // namespace msg

enum Code : int {
  // Quillo_Api
  kGetUser = -19000,
  kMailboxManagerLoads = -19002,
  kSendEnded = -19003,
  kReceiveEnded = -19004,
  kShowChecker = -19005,
  kCheckerStarted = -19006,
  kNewMainWindow = -20109,
  kMainEvent = -20121,
  kMainEvent2 = -20123,
  kNetUp = -20200,
  kNetNotUp = -20201,
  kNetCancelled = -20202,
  kNetFailedSeeHelp = -20203,
  // Quillo_Check
  kRunStarts = -23000,
  kConnecting = -23001,
  kIdentifying = -23002,
  kMailLoading = -23003,
  kProgress = -23004,
  kMailStored = -23005,
  kMailDeleting = -23008,
  kAccountDone = -23009,
  kDisconnecting = -23010,
  kRunEnded = -23011,
  kCancelCheck = -23012,
  kNetworkStarting = -23013,
  kCountReport = -23050,
  // Quillo_Send
  kSmtpConnecting = -22000,
  kSmtpDisconnecting = -22001,
  kSendClosing = -22002,
  kCancelSend = -22003,
  kSendMailBegins = -22004,
  kSendRecipient = -22005,
  kSendContent = -22006,
  kMailSent = -22007,
  kSendProgress = -22008,
  kSendSummary = -22009,
  kPopBeforeSmtp = -22010,
  kSendNetworkStarting = -22011,
};

// Codes travel in the low 16 bits of wParam; 0x8000 and above count as negative.
inline int codeFromWParam(std::uintptr_t wParam) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(wParam & 0xFFFF));
}

}  // namespace ql::frame
