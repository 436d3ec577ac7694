#include "send/snd_texts.h"

namespace ql::send {

const frame::MessageTable& sndTexts() {
  static const frame::MessageTable table{
      {kNoAccountGiven, "Kein Account angegeben."},
      {kHeaderSaveFailed, "Fehler beim Speichern des neuen Headers."},
  };
  return table;
}

}  // namespace ql::send
