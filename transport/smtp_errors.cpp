/*
 * Maps the SMTP engine's error numbers to German descriptions in the system's ANSI code page. The
 * table holds UTF-8 text that is converted again on each lookup. Numbers not in the table fall
 * through to the POP3 descriptions for the secure-connection range, and any other number gets an
 * empty string.
 */
#include "transport/smtp_errors.h"

#include "base/ansi.h"
#include "transport/pop_errors.h"

namespace ql::transport {
namespace {

struct ErrorEntry {
  int number;
  const char* utf8;
};

// The table is searched front to back, so a number listed twice would only ever return its first
// entry.
constexpr ErrorEntry kErrors[] = {
    {kSmtpErrNotConnected, "Keine Verbindung zum SMTP-Server."},
    {kSmtpErrServerRefused, "Der SMTP-Server hat den Befehl abgelehnt."},
    {kSmtpErrServerBusy, "Der SMTP-Server kann den Befehl zur Zeit nicht ausführen."},
    {kSmtpErrAuthRefused, "Der SMTP-Server hat die Authentifizierung abgelehnt."},
    {kSmtpErrAuthUnavailable, "Der SMTP-Server bietet kein unterstütztes Authentifizierungsverfahren an."},
    {kSmtpErrTimeout, "Zeitüberschreitung: Der SMTP-Server antwortet nicht."},
    {kSmtpErrCancelled, "Der Vorgang wurde abgebrochen."},
    {kSmtpErrConnectionClosed, "Die Verbindung wurde vom Server geschlossen."},
    {kSmtpErrLineTooLong, "Der SMTP-Server hat eine zu lange Zeile gesendet."},
    {kSmtpErrBadReply, "Ungültige Antwort des SMTP-Servers."},
    {kSmtpErrInvalidArgument, "Ungültiger Parameter."},
    {kSmtpErrNetwork, "Netzwerkfehler."},
    {kSmtpErrReplyTooLong, "Die Antwort des SMTP-Servers ist zu lang."},
    {kSmtpErrDsnUnavailable, "Der SMTP-Server unterstützt keine 'Delivery Status Notification (DSN)'."},
    {kSmtpErrWrongState, "Der Befehl ist in diesem Zustand der Verbindung nicht möglich."},
    {kSmtpErrRecipientRefused, "Der SMTP-Server hat den Empfänger abgelehnt."},
};

}  // namespace

std::string smtpErrorDescription(int number) {
  // The linear search is fine for this table's size. kSmtpErrSecureChannel (27184) is not in the
  // table, so it becomes 26784 below and takes the POP3 text that the stream's numbering shares.
  for (const auto& e : kErrors)
    if (e.number == number) return utf8ToAnsi(e.utf8);
  // The secure-connection failures read as they do for POP3.
  if (isSmtpSecureConnectionError(number)) return popErrorDescription(number - 400);
  return {};
}

}  // namespace ql::transport
