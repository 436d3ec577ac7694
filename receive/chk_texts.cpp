/*
 * Holds qlchk32's German message texts in one table, keyed by the ChkText numbers and built on
 * first use. Callers look a text up by its number and fill in %1 and %2 where the entry has them.
 * The same table serves the receive run, the mailbox manager and the start-up errors.
 */
#include "receive/chk_texts.h"

namespace ql::receive {

// Each key is a ChkText value. kManagerCaption's text, upper-cased, equals the fixed window-text
// prefix that a second start of qlchk32 searches for. That second start uses it to bring the
// running manager forward, so the two texts have to change together.
const frame::MessageTable& chkTexts() {
  // As a function-local static the table is built once, on the first call, and C++ makes that
  // first construction thread-safe.
  static const frame::MessageTable table{
      {kNoAccounts, "Keine Accounts angegeben."},
      {kReceiveTitle, "Quillo - Empfangen"},
      {kManagerCaption, "Quillo Mailbox-Manager"},
      {kAccountReadError, "Fehler beim Einlesen der Daten für Account '%1'."},
      {kAccountIncomplete,
       "Die Daten für Account '%1' sind nicht vollständig. Sie können diese Daten innerhalb von Quillo über den "
       "Befehl 'Account bearbeiten' im Menü 'Datei' eingeben."},
      {kNetworkFailedAsk, "Fehler beim Starten der Internet-Verbindung. Dennoch einloggen?"},
      {kConnectFailed, "Fehler beim Verbinden mit Account '%1'"},
      {kMailArrayFailed, "Mail-Array konnte nicht initialisiert werden."},
      {kInboxFull,
       "Im Eingang befinden sich zuviele Mails. Archivieren oder löschen Sie diese Mails, bevor Sie weitere Mails "
       "empfangen."},
      {kIdentifyFailedAsk,
       "Beim Identifizieren bereits gelesener Mails auf Account '%1' kam es zu einem Fehler (%2). Sollen alle Mails "
       "geladen werden?"},
      {kInboxTooManyAsk,
       "Im Eingang befinden sich zuviele Mails. Von den %1 eigentlich zu ladenden Mails werden nur die ersten %2 "
       "Mails geladen."},
      {kNewMailsAsk, "%1 neue Mails auf Account '%2'. Sollen die Mails abgeholt werden?"},
      {kMailSizeAsk, "Mail %1 hat eine Größe von %2 KB."},
      {kLoadAnyway, "Soll diese Mail dennoch geladen werden?"},
      {kSaveMailFailed, "Fehler beim Speichern der Mail Nummer %1."},
      {kInterpretMailFailed, "Fehler beim Interpretieren der Mail Nummer %1."},
      {kDeleteMailFailed, "Fehler beim Löschen der Mail Nummer %1."},
      {kWrongBufferLength, "Falsche Buffer-Länge."},
      {kMailLoadedAgain, "Die Mail wird noch einmal geladen."},
      {kSecureConnectionFailed,
       "Die sichere SSL-Verbindung konnte nicht aufgebaut werden. Schauen Sie in der Hilfe nach Gründen für dieses "
       "Problem."},
      {kServerClosed, "Die Verbindung wurde vom Server geschlossen."},
      {kServerNotResponding, "Der Server reagiert nicht, es konnte keine Verbindung hergestellt werden."},
      {kLoginFailed, "Einloggen in '%1' fehlgeschlagen."},
      {kCountFailed, "Fehler beim Zählen der Mails."},
      {kPasswordTitle, "Paßwort-Eingabe"},
      {kPasswordLabel, "Geben Sie das zum Einloggen in Account '%1' nötige POP-Paßwort ein."},
      {kFrom, "Von"},
      {kSubject, "Subject"},
      {kStartFailed, "Fehler beim Programmstart"},
      {kAlreadyReceiving, "Es wird bereits empfangen."},
      {kPopInitFailed, "Fehler beim Initialisieren von CSPOPL32.DLL"},
  };
  // The reference stays valid for the whole run, so callers may keep it.
  return table;
}

}  // namespace ql::receive
