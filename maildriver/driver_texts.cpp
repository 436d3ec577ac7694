/*
 * Maps message numbers to German texts stored as UTF-8 and converts them to the ANSI code page on
 * each call. One variant fills the placeholder "%1". withDetail appends a library's detail text,
 * in parentheses, on a new line.
 */
#include "maildriver/driver_texts.h"

#include "base/ansi.h"
#include "base/text.h"

namespace ql::mail {
namespace {

std::string_view utf8Text(int number) {
  // Number 28 has no case and falls to the default, as do numbers outside 1..33.
  switch (number) {
    case 1: return "Interner Fehler: ";
    case 2: return "Fehler beim Initialisieren von CSMSGL32.DLL";
    case 3: return "Mail konnte nicht initialisiert werden.";
    // "%1" is the placeholder that the second driverText overload fills in.
    case 4: return "Fehler beim Einlesen der Mail (%1).";
    case 5: return "Fehler beim Interpretieren der Mail.";
    case 6: return "Datei nicht gefunden (%1).";
    case 7: return "Fehler beim Ermitteln der Dateigröße.";
    case 8: return "Fehler beim Lesen des Headers.";
    case 9: return "Fehler beim Speichern der Mail.";
    case 10: return "Fehler beim Lesen des Mailtextes.";
    case 11: return "Der folgende Teil der Nachricht ist vom Typ:";
    case 12: return "Beschreibung:";
    case 13: return "Quillo - Hinweis";
    case 14: return "Dokument";
    case 15: return "Sound";
    case 16: return "Bild";
    case 17: return "Text";
    case 18: return "Video";
    case 19: return "Der Inhalt dieser Mail kann nicht direkt dargestellt werden.";
    case 20: return "Typ:";
    case 21: return "Als Anlage gespeichert unter:";
    case 22: return "Fehler beim Speichern der Mail als Anlage.";
    case 23: return "Falscher Part.";
    case 24: return "Fehler beim Speichern der Anlage.";
    case 25: return "Fehler beim Entschlüsseln der Mail (%1). Der Text wurde als Anlage gespeichert.";
    case 26: return "Verschlüsselter Text.dat";
    case 27: return "Paßwort nicht gefunden";
    case 29: return "Hinweis:";
    case 30: return "Base64-Umwandlung fehlgeschlagen.";
    case 31: return "Fehler beim Speichern der integrierten Mail.";
    case 32: return "Diese Mail enthält eine weitere Mail als Anlage.";
    case 33: return "Gespeichert unter:";
    default: return {};
  }
}

}  // namespace

std::string driverText(int number) { return ql::utf8ToAnsi(utf8Text(number)); }

// The replacement runs on the converted text, so p1 is inserted as given, without conversion.
std::string driverText(int number, std::string_view p1) { return ql::replaceAll(driverText(number), "%1", p1); }

// For "Failed" and "disk full" the result is "Failed\r\n(disk full)".
std::string withDetail(std::string_view message, std::string_view detail) {
  std::string out(message);
  out += "\r\n(";
  out += detail;
  out += ")";
  return out;
}

}  // namespace ql::mail
