#pragma once
// The plug-in's protocol with the main program: the start command line, the requests and the
// replies.
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::qlpgp {

inline constexpr const char* kPluginMessageName = "Quillo_PGP_Plugin";
inline constexpr const char* kPluginWindowProperty = "quillo_wndprop_pgp_plugin";

// States answered to kQueryState.
enum PluginState { kStarting = 1, kReady = 2, kRunning = 3, kShuttingDown = 4 };

// wParam of the registered message.
enum PluginRequest : unsigned {
  kQueryState = 20000,
  kStarted = 20001,
  kStartFailed = 20002,
  kReloadOptions = 20003,
  kForgetIfMode1 = 20004,
  kEndUnlessMode3 = 20005,
  kEnd = 20006,
  kForgetPassphrase = 20007,
  kQueryCached = 20008,
  kClipboardSave = 20014,
};
// lParam of kStartFailed.
enum StartFailure { kMessageNumberDiffers = 1, kUserDirMissing = 2, kNoUserIni = 3 };

// dwData of WM_COPYDATA.
enum CopyDataRequest : unsigned {
  kIgnored = 20009,
  kDecrypt = 20010,
  kEncryptFile = 20011,
  kEncryptClipboard = 20012,
  kQueryUserDir = 20013,
};

// Error numbers of the replies.
enum ReplyError {
  kNoError = 0,
  kNoRecipients = 4,
  kRecipientFileUnreadable = 5,
  kClipboardEmpty = 6,
  kFileUnreadable = 7,
  kNoKeyForRecipient = 8,
  kRecipientNotAssigned = 9,
  kBackendFailed = 10,
  kBackendError = 11,
  kLibraryInit = 13,
};

struct StartLine {
  std::uintptr_t mainWindow = 0;
  unsigned messageNumber = 0;
  std::string userDir;  // lower case, with a trailing "\"
};

// "<main window>;<message number>;<user directory>"; missing fields read as 0 and empty.
StartLine parseStartLine(std::string_view commandLine);
std::string makeStartLine(std::uintptr_t mainWindow, unsigned messageNumber, std::string_view userDir);

// An action request: its code and its lines, as sent.
struct ActionRequest {
  unsigned kind = 0;
  std::string requestId;
  std::uintptr_t owner = 0;
  std::string charset;           // kDecrypt
  int mode = 0;                  // 1 sign, 2 encrypt, 3 both
  int lineWidth = 0;             // kEncryptClipboard
  bool convert = false;          // kEncryptClipboard
  std::string recipients;        // kEncryptClipboard: user TAB address ...
  std::string filePath;          // kEncryptFile
  bool dotFlag = false;          // kEncryptFile
  bool lineEndFlag = false;      // kEncryptFile
  std::string recipientFile;     // kEncryptFile
};

// The request's text made into its fields (for kDecrypt, kEncryptClipboard, kEncryptFile).
ActionRequest parseActionRequest(unsigned kind, std::string_view text);
// The text the main program sends for the request (the stand-in uses it).
std::string actionRequestText(const ActionRequest& request);

// The reply's WM_COPYDATA bytes: id, result, error, text, each followed by CR LF, then the NULs.
std::string replyBytes(std::string_view requestId, int result, int error, std::string_view text);

struct Reply {
  std::string requestId;
  int result = -1;
  int error = -1;
  std::string text;
};
Reply parseReply(std::string_view bytes);

// The summary of a decryption: type TAB state TAB info TAB date TAB.
std::string decryptSummary(int msgType, int signatureState, std::string_view info, std::string_view date);

}  // namespace ql::qlpgp
