/*
 * Holds the manager's German texts: a message table keyed by MailboxText number, and fixed arrays
 * for column headers, state texts and tool tips. mbText passes up to two parameters for the %1 and
 * %2 places of a table text. The arrays are built once, converted to the ANSI code page, and
 * handed out as C strings that stay valid because the arrays are static.
 */
#include "receive/mailbox/mailbox_texts.h"

#include <array>
#include <string>

#include "base/ansi.h"

namespace ql::receive::mailbox {

const frame::MessageTable& mailboxTexts() {
  // Built on first use; each text is stored under its MailboxText number.
  static const frame::MessageTable table{
      {kTxtIniReadFailed, "Fehler beim Einlesen der INI-Datei."},
      {kTxtIniSaveFailed, "Fehler beim Speichern der INI-Datei."},
      {kTxtStartAgainAsk, "Alle gewünschten Accounts wurden bereits gecheckt. Wieder von vorne beginnen?"},
      {kTxtNoMailsQuitAsk, "Keine Mails auf Account '%1'.\r\nProgramm beenden?"},
      {kTxtNoMailsNextAsk, "Keine Mails auf Account '%1'.\r\nZum nächsten Account (%2) wechseln?"},
      {kTxtNoMails, "Keine Mails auf Account '%1'."},
      {kTxtDeleteAsk, "Sollen die markierten Mails wirklich gelöscht werden?"},
      {kTxtUndoneByCancel,
       "Durch das Abbrechen wurden bereits gelöschte Mails wieder hergestellt. Um Probleme zu vermeiden, sollten Sie "
       "die Verbindung zum Server beenden und sich dann wieder einloggen."},
      {kTxtAlreadySending, "Es wird bereits gesendet."},
      {kTxtAlreadyDeleted, "Die Mail ist bereits gelöscht."},
      {kTxtHeaderFailed, "Fehler beim Lesen des Headers."},
      {kTxtMailReadFailed, "Fehler beim Lesen der Mail."},
      {kTxtMailEmpty, "Die Mail enthält keine Daten."},
      {kTxtNotConnected, "(Keine Verbindung)"},
      {kTxtMails, "Mail(s)"},
      {kTxtDisconnecting, "Trenne Account '%1'"},
      {kTxtNetworkStarting, "Verbinde Netzwerk"},
      {kTxtConnecting, "Verbinde Account '%1'"},
      {kTxtDeleting, "Lösche Mail %1"},
      {kTxtLoadingHeader, "Lade Header %1"},
      {kTxtLoadingLines, "Lade %1 Zeilen von Mail %2"},
      {kTxtLoading, "Lade Mail %1"},
      {kTxtLinesTitle, "Zeilen anzeigen"},
      {kTxtLinesLabel, "Geben Sie die Anzahl der anzuzeigenden Zeilen ein. Mögliche Werte sind 1 bis 999."},
      {kTxtLines, "Zeilen"},
      {kTxtHeader, "Header"},
      {kTxtFirstLines, "Beginn der Mail"},
      {kTxtHeaderFailedListing, "Mail %1: Fehler beim Lesen des Headers."},
      {kTxtNoAccounts, "(Keine Accounts)"},
      {kTxtSaveTitle, "Speichern unter"},
      {kTxtCannotOverwrite, "Datei kann nicht überschrieben werden. Wählen Sie einen anderen Dateinamen."},
  };
  return table;
}

// Parameters left out are empty, for texts that have no %1 or %2.
std::string mbText(MailboxText n, std::string_view p1, std::string_view p2) { return mailboxTexts().text(n, p1, p2); }

namespace {
template <std::size_t N>
const char* pick(const std::array<std::string, N>& texts, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? texts[static_cast<std::size_t>(i)].c_str() : "";
}
}  // namespace

const char* columnHeader(int column) {
  // The order matches the list's six columns; only "Größe" needs converting to ANSI.
  static const std::array<std::string, 6> t = {"Status", "Nr.", utf8ToAnsi("Größe"), "Von", "Subject", "Datum"};
  return pick(t, column);
}

const char* stateText(int state) {
  // Indexed by MailState value, 0 (unread) to 4 (loading). The UTF-8 texts are kept in one array
  // and converted once into a second array.
  static const std::array<std::string, 5> t = {"Ungelesen", "Ungelesen & Gelöscht", "Gelesen", "Gelesen & Gelöscht",
                                                "Wird geladen"};
  static const std::array<std::string, 5> ansi = {utf8ToAnsi(t[0]), utf8ToAnsi(t[1]), utf8ToAnsi(t[2]), utf8ToAnsi(t[3]),
                                                   utf8ToAnsi(t[4])};
  return pick(ansi, state);
}

const char* toolTip(int button) {
  // Indexed by toolbar button, in the order of kToolbarCommands.
  static const std::array<std::string, 8> t = {
      utf8ToAnsi("Nächsten Account verbinden"), "Verbindung trennen", "Laden", utf8ToAnsi("Laden und Löschen"),
      utf8ToAnsi("Löschen"), "Header anzeigen", "Beginn der Mail anzeigen", "Abbrechen"};
  return pick(t, button);
}

}  // namespace ql::receive::mailbox
