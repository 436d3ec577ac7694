/*
 * Gives the library's numbered texts, held as UTF-8 literals and converted to the ANSI code page
 * once, on the first call.
 */
#include "classes/classes_texts.h"

#include <array>

#include "base/ansi.h"

namespace ql::classes {

const std::string& text(Text number) {
  static const std::array<std::string, 10> texts = {
      "",
      utf8ToAnsi("Login"),
      utf8ToAnsi("Fehler beim Öffnen der Anwenderliste."),
      utf8ToAnsi("Fehler beim Lesen in der Anwenderliste."),
      utf8ToAnsi("&OK"),
      utf8ToAnsi("&Abbrechen"),
      utf8ToAnsi("Anwenderliste nicht gefunden. Starten Sie zunächst Quillo."),
      utf8ToAnsi("Falsches Paßwort."),
      utf8ToAnsi("&Login"),
      utf8ToAnsi("&Paßwort"),
  };
  auto i = static_cast<std::size_t>(number);
  // A number outside the table gives entry 0, the empty text.
  return texts[i < texts.size() ? i : 0];
}

}  // namespace ql::classes
