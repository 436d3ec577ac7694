/*
 * Maps each PrintText number to its German text through one MessageTable, built on the first call
 * to printTexts and returned by reference on every later call. printText is a shortcut that looks
 * a number up in that same table. A new text needs an enum entry in the header and a row here,
 * under the same number.
 */
#include "print/prnt_texts.h"

namespace ql::print {

const frame::MessageTable& printTexts() {
  // A function-local static, so the table is built once, on the first call, under the language's
  // rules for local statics, and then lives until the program ends. The reference returned by
  // printTexts stays valid for that whole time.
  static const frame::MessageTable table{
      {kDocMail, "Mail"},
      {kDocOf, "von"},
      {kStandardProfile, "Standard"},
      {kEditCaption, "Druckprofil bearbeiten"},
      {kAskSaveFirst, "Das Profil"},
      {kAskSaveLast, "wurde verändert. Speichern?"},
      {kProgDirFailed, "Fehler beim Wechsel ins Programmverzeichnis."},
      {kPreviewCaption, "Vorschau"},
      {kNoMails, "Keine Mails zum Drucken gefunden."},
      {kPreviewFailed, "Fehler beim Vorbereiten zum Drucken."},
      {kWrongVersion, "Falsche Dateiversion."},
      {kDeleteFirst, "Die Datei "},
      {kDeleteLast, " konnte nicht gelöscht werden. Löschen Sie diese Datei manuell."},
      {kBrokenRun, "Fehlerhafte Druckdateien. Starten Sie den Ausdruck erneut."},
      {kTransferFailed, "Fehler beim Übertragen der Mail."},
      {kSaveFailed, "Fehler beim Speichern des Profils."},
      {kReadFailed, "Fehler beim Einlesen des Profils."},
      {kPrintFailed, "Fehler beim Drucken."},
      {kProgressTitle, "Drucke..."},
      {kCancelButton, "&Abbrechen"},
      {kProgressPrinter, "auf %s an %s"},
      {kProgressPage, "Drucke Seite %d von"},
      {kDocCopy, "Kopie"},
      {kPrinterSetupFailed, "Fehler beim Einrichten des Druckers."},
      {kNoPrinter, "Kein Drucker verfügbar."},
      {kNoSubject, "(Kein Subject)"},
      {kNoName, "(Kein Name)"},
      {kPageWord, "Seite"},
      {kAttachmentsIntro, "Diese Mail enthielt folgende Anlagen:"},
      {kOriginalName, "Originalname"},
  };
  // Callers keep this reference; they get no copy of the table.
  return table;
}

// Each call goes through the shared table. What text() returns for a number that has no row is
// left to MessageTable.
std::string printText(int number) { return printTexts().text(number); }

}  // namespace ql::print
