#include "qlpgp/passphrase/passphrase_texts.h"

namespace ql::qlpgp {

const frame::MessageTable& passphraseTexts() {
  static const frame::MessageTable table{
      {kOkButton, "&OK"},
      {kCancelButton, "&Abbrechen"},
      {kPassphraseCaption, "Passphrase Eingabe"},
      {kMaskBox, "Eingabe &maskieren"},
      {kCacheBox, "Passphrase (verschlüsselt) im &Speicher halten"},
      {kAntiSnifferBox, "Anti-&Keyboard-Sniffer"},
  };
  return table;
}

}  // namespace ql::qlpgp
