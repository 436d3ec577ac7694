#pragma once
// Error numbers of the SMTP engine and their German descriptions. The error text shown to the
// user is built exactly as for POP3 (popErrorText).
#include <string>

namespace ql::transport {

inline constexpr int kSmtpErrNotConnected = 27101;
inline constexpr int kSmtpErrServerRefused = 27102;     // 5xx to a command
inline constexpr int kSmtpErrServerBusy = 27103;        // 4xx: try again later
inline constexpr int kSmtpErrAuthRefused = 27104;
inline constexpr int kSmtpErrAuthUnavailable = 27105;   // no mechanism we speak was offered
inline constexpr int kSmtpErrTimeout = 27106;
inline constexpr int kSmtpErrCancelled = 27107;
inline constexpr int kSmtpErrConnectionClosed = 27108;
inline constexpr int kSmtpErrLineTooLong = 27109;
inline constexpr int kSmtpErrBadReply = 27110;
inline constexpr int kSmtpErrInvalidArgument = 27111;
inline constexpr int kSmtpErrNetwork = 27112;           // stream failure without a number of its own
inline constexpr int kSmtpErrReplyTooLong = 27113;
inline constexpr int kSmtpErrDsnUnavailable = 27114;
inline constexpr int kSmtpErrWrongState = 27115;        // e.g. a recipient before MAIL FROM
inline constexpr int kSmtpErrRecipientRefused = 27116;

// The secure connection could not be made: the stream's numbers 26781..26784 moved up by 400.
inline constexpr int kSmtpErrSecureHandshake = 27181;
inline constexpr int kSmtpErrSecureCertificateUntrusted = 27182;
inline constexpr int kSmtpErrSecureCertificateName = 27183;
inline constexpr int kSmtpErrSecureChannel = 27184;

constexpr bool isSmtpSecureConnectionError(int number) { return number >= 27181 && number <= 27184; }

// German description of one of the numbers above (ANSI), empty for others.
std::string smtpErrorDescription(int number);

}  // namespace ql::transport
