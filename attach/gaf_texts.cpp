/*
 * Maps each GafText number to its German text through one table, which is built on the first call
 * and kept for the rest of the run; gafText looks up a single number in it.
 */
#include "attach/gaf_texts.h"

namespace ql::attach {

const frame::MessageTable& gafTexts() {
  // A function-local static is built once, on first use, so texts can be asked for before any
  // window exists.
  static const frame::MessageTable table{
      {kOk, "&OK"},
      {kCancel, "&Abbrechen"},
      {kCaption, "Anlagen hinzufügen"},
      {kAdd, "&Hinzufügen"},
      {kViewFile, "A&nsicht"},
      {kViewAttachment, "An&sicht"},
      {kRemark, "&Bemerkung"},
      {kRemove, "&Entfernen"},
      {kLimitReached, "Es können keine weiteren Anlagen hinzugefügt werden."},
      {kListLabel, "&Liste der Anlagen"},
      {kColBytes, "Byte"},
      {kColRemark, "Bemerkung"},
      {kChangeDirFailed, "Fehler beim Wechseln ins Programmverzeichnis."},
      {kPatternLabel, "&Dateityp"},
      {kUpTip, "Übergeordneter Ordner"},
      {kViewTip, "Ansicht"},
      {kLargeIcons, "&Große Symbole"},
      {kSmallIcons, "&Kleine Symbole"},
      {kListStyle, "&Liste"},
      {kDetails, "&Details"},
      {kPack, "&Komprimieren als"},
      {kExchangeUnreadable,
       "Die Anlagen der Mail konnten nicht gelesen werden. Die Auswahl wird beendet, ohne etwas zu ändern."},
      {kColFile, "Datei"},
      {kColName, "Name"},
      {kColSize, "Größe"},
      {kColModified, "Geändert am"},
  };
  return table;
}

std::string gafText(GafText n) { return gafTexts().text(n); }

}  // namespace ql::attach
