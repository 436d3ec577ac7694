#pragma once
// Error numbers of the POP3 engine, their German descriptions, and the error text shown to the
// user with the server's last reply.
#include <string>
#include <string_view>

namespace ql::transport {

inline constexpr int kPopErrNotConnected = 26701;
inline constexpr int kPopErrServerRefused = 26702;     // -ERR to a command
inline constexpr int kPopErrLoginRefused = 26703;
inline constexpr int kPopErrApopUnavailable = 26704;   // no time stamp in the greeting
inline constexpr int kPopErrTimeout = 26705;
inline constexpr int kPopErrCancelled = 26706;
inline constexpr int kPopErrConnectionClosed = 26707;
inline constexpr int kPopErrLineTooLong = 26708;
inline constexpr int kPopErrBadReply = 26709;
inline constexpr int kPopErrInvalidArgument = 26710;
inline constexpr int kPopErrNetwork = 26711;           // stream failure without a number of its own
inline constexpr int kPopErrAnswerTooLong = 26712;
inline constexpr int kPopErrOutputFailed = 26713;      // the receiver of a mail refused its bytes

// The secure connection could not be made; the receive and send modules put their own hint in
// front of these (the Windows side reports them from SChannel).
inline constexpr int kPopErrSecureHandshake = 26781;
inline constexpr int kPopErrSecureCertificateUntrusted = 26782;
inline constexpr int kPopErrSecureCertificateName = 26783;
inline constexpr int kPopErrSecureChannel = 26784;

constexpr bool isSecureConnectionError(int number) { return number >= 26781 && number <= 26784; }

// German description of one of the numbers above (ANSI), empty for others.
std::string popErrorDescription(int number);

// "description (number)", or "(number)" without a description; when the server's last reply is
// not empty after trimming (blanks and control characters in front, line ends and blanks behind),
// CR LF, "Letzte Meldung des Servers: " and the reply in double quotes follow.
std::string popErrorText(int number, std::string_view description, std::string_view lastReply);

}  // namespace ql::transport
