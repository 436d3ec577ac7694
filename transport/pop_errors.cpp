#include "transport/pop_errors.h"

#include "base/ansi.h"

namespace ql::transport {
namespace {

struct ErrorEntry {
  int number;
  const char* utf8;
};

constexpr ErrorEntry kErrors[] = {
    {kPopErrNotConnected, "Keine Verbindung zum POP3-Server."},
    {kPopErrServerRefused, "Der POP3-Server hat den Befehl abgelehnt."},
    {kPopErrLoginRefused, "Der POP3-Server hat die Anmeldung abgelehnt."},
    {kPopErrApopUnavailable, "Der POP3-Server unterstützt keine APOP-Anmeldung."},
    {kPopErrTimeout, "Zeitüberschreitung: Der POP3-Server antwortet nicht."},
    {kPopErrCancelled, "Der Vorgang wurde abgebrochen."},
    {kPopErrConnectionClosed, "Die Verbindung wurde vom Server geschlossen."},
    {kPopErrLineTooLong, "Der POP3-Server hat eine zu lange Zeile gesendet."},
    {kPopErrBadReply, "Ungültige Antwort des POP3-Servers."},
    {kPopErrInvalidArgument, "Ungültiger Parameter."},
    {kPopErrNetwork, "Netzwerkfehler."},
    {kPopErrAnswerTooLong, "Die Antwort des POP3-Servers ist zu lang."},
    {kPopErrOutputFailed, "Die Mail konnte nicht geschrieben werden."},
    {kPopErrSecureHandshake, "Die sichere Verbindung konnte nicht ausgehandelt werden."},
    {kPopErrSecureCertificateUntrusted, "Dem Zertifikat des Servers wird nicht vertraut."},
    {kPopErrSecureCertificateName, "Das Zertifikat des Servers gilt nicht für diesen Servernamen."},
    {kPopErrSecureChannel, "Fehler in der sicheren Verbindung."},
};

std::string_view trimReply(std::string_view reply) {
  std::size_t first = 0;
  while (first < reply.size() && static_cast<unsigned char>(reply[first]) <= 32) ++first;
  std::size_t last = reply.size();
  while (last > first && (reply[last - 1] == '\r' || reply[last - 1] == '\n' || reply[last - 1] == ' ')) --last;
  return reply.substr(first, last - first);
}

}  // namespace

std::string popErrorDescription(int number) {
  for (const auto& e : kErrors)
    if (e.number == number) return utf8ToAnsi(e.utf8);
  return {};
}

std::string popErrorText(int number, std::string_view description, std::string_view lastReply) {
  std::string text = description.empty() ? "(" + std::to_string(number) + ")"
                                          : std::string(description) + " (" + std::to_string(number) + ")";
  // Server text goes into message boxes and log files: no control characters there.
  std::string shown(lastReply);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == '\x7f') c = ' ';
  auto reply = trimReply(shown);
  if (!reply.empty()) text += "\r\nLetzte Meldung des Servers: \"" + std::string(reply) + "\"";
  return text;
}

}  // namespace ql::transport
