/*
 * Holds the German texts of the send module's messages, keyed by the SndText ids, in one table
 * shared by every caller. Texts with %1 take one argument from the caller. The missing-account,
 * socket-error and address texts are completed by the caller, which appends a path, an error
 * number or an address.
 */
#include "send/snd_texts.h"

namespace ql::send {

const frame::MessageTable& sndTexts() {
  // A function-local static is built once, on the first call; concurrent first calls wait for that
  // initialization, as the language requires.
  static const frame::MessageTable table{
      {kNoAccountGiven, "Kein Account angegeben."},
      {kHeaderSaveFailed, "Fehler beim Speichern des neuen Headers."},
      {kSendTitle, "Quillo - Senden"},
      {kAccountDataFailed, "Fehler beim Einlesen der Account-Daten."},
      {kListFailed, "Liste der zu versendenden Dateien konnte nicht erstellt werden."},
      {kNoMails, "Keine Mails zum Versenden gefunden."},
      {kSendFailed, "Fehler beim Senden der Mail."},
      {kNetworkFailedAsk, "Fehler beim Starten der Internet-Verbindung. Dennoch senden?"},
      {kUnlockFailed, "Fehler beim Freischalten des Servers."},
      {kSendAnyway, "Dennoch senden?"},
      {kServerContactFailed, "Kontakt mit dem Server '%1' konnte nicht hergestellt werden."},
      {kSecureConnectionFailed,
       "Die sichere SSL-Verbindung konnte nicht aufgebaut werden. Schauen Sie in der Hilfe nach Gründen für dieses "
       "Problem."},
      {kPopPasswordLabel, "Geben Sie das zum Freischalten von Account '%1' nötige POP-Paßwort ein."},
      {kPopLoginFailed, "Einloggen in '%1' fehlgeschlagen."},
      {kServerClosed, "Die Verbindung wurde vom Server geschlossen."},
      {kSocketError, "Socket-Fehler: "},
      {kServerNotResponding, "Der Server reagiert nicht."},
      {kHelloFailed, "Anmeldung fehlgeschlagen."},
      {kEsmtpOptionsFailed, "Die ESMTP-Optionen des Servers konnten nicht ermittelt werden."},
      {kAuthFailed, "Authentifizierung fehlgeschlagen."},
      {kAuthUnsupported, "Der Server unterstützt diese Funktion nicht."},
      {kSmtpPasswordLabel, "Geben Sie das zum Authentifizieren bei Account '%1' nötige SMTP-Paßwort ein."},
      {kDsnUnsupported, "Der Server unterstützt keine 'Delivery Status Notification (DSN)'"},
      {kDsnOptionsFailed, "Die DSN-Optionen des Servers konnten nicht gesetzt werden."},
      {kAddressFailed, "Fehler beim Übermitteln der Adresse"},
      {kSendAgainAsk, "Wollen Sie die Mail erneut an die verbleibenden Empfänger schicken?"},
      {kNoMoreAddresses, "Keine weiteren gültigen Adressen gefunden."},
      {kRemainingListFailed, "Fehler beim Erstellen der Liste mit den verbleibenden Empfängern."},
      {kMailTransferFailed, "Fehler beim Übermitteln der Mail."},
      {kPasswordTitle, "Paßwort-Eingabe"},
      {kStartFailed, "Fehler beim Programmstart."},
      {kSmtpInitFailed, "Fehler beim Initialisieren von CSMTPL32.DLL"},
  };
  // Callers get a reference, so every lookup reads this one table.
  return table;
}

}  // namespace ql::send
