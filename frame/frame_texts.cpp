#include "frame/frame_texts.h"

namespace ql::frame {

const MessageTable& frameTexts() {
  static const MessageTable table{
      {kInternalError, "Interner Fehler: "},
      {kShellFileMissing, "ShellFile '%1' nicht gefunden."},
      {kInvalidParameters, "Ungültige Aufruf-Parameter"},
      {kStartFailed, "Fehler beim Programmstart"},
      {kStartFailedSend, "Fehler beim Programmstart."},
      {kChangeDirFailed, "Fehler beim Wechsel ins Programmverzeichnis (%1)"},
      {kAlreadyReceiving, "Es wird bereits empfangen."},
      {kAlreadyRunning, "Die Anwendung läuft bereits."},
      {kQuilloNotFound, "Quillo wurde nicht gefunden."},
      {kPopInitFailed, "Fehler beim Initialisieren von CSPOPL32.DLL"},
      {kSmtpInitFailed, "Fehler beim Initialisieren von CSMTPL32.DLL"},
  };
  return table;
}

}  // namespace ql::frame
