/*
 * Start-up texts keyed by FrameText ids, built once on first call and returned by reference; "%1"
 * marks the value the caller fills in.
 */
#include "frame/frame_texts.h"

namespace ql::frame {

const MessageTable& frameTexts() {
  static const MessageTable table{
      {kInternalError, "Interner Fehler: "},
      {kShellFileMissing, "ShellFile '%1' nicht gefunden."},
      {kInvalidParameters, "Ungültige Aufruf-Parameter"},
      {kChangeDirFailed, "Fehler beim Wechsel ins Programmverzeichnis (%1)"},
      {kAlreadyRunning, "Die Anwendung läuft bereits."},
      {kQuilloNotFound, "Quillo wurde nicht gefunden."},
  };
  return table;
}

}  // namespace ql::frame
