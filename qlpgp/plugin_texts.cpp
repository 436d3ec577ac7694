/*
 * Holds the plug-in's numbered ANSI message texts in one table built on first use, and maps
 * numeric status codes onto those texts. pluginText looks a number up, and serverStatusText picks
 * the number, or a combination of numbers, for each code.
 */
#include "qlpgp/plugin_texts.h"

#include "frame/message_table.h"

namespace ql::qlpgp {

namespace {

// A function-local static, so the table is built once on the first call and then shared.
const frame::MessageTable& table() {
  static const frame::MessageTable t{
      {1, "&OK"},
      {2, "&Abbrechen"},
      {3, "Passphrase Eingabe"},
      {4, "Für folgende(n) Empfänger wurde kein Schlüssel gefunden: "},
      {5, "Datei nicht gefunden."},
      {6, "Folgende(r) Empfänger konnte(n) nicht zugewiesen werden: "},
      {7, "Eingabe &maskieren"},
      {8, "Passphrase (verschlüsselt) im &Speicher halten"},
      {9, "Anti-&Keyboard-Sniffer"},
      {10, "Allgemeiner Fehler."},
      {11, "Value-Fehler."},
      {12, "Prozess nicht bereit."},
      {13, "Fehlende Anfrage."},
      {14, "Ausführungs-Fehler. Diesen Fehler können Sie vermeiden, wenn Sie in den PGP-Optionen das "
           "'Programmverzeichnis' festlegen."},
      {15, "Pipe-Kommunikations-Fehler."},
      {16, "Fehlende oder falsche Schlüssel für Empfänger."},
      {17, "Keine Daten zum Umwandeln."},
      {18, "Lese-Fehler."},
      {19, "Schreib-Fehler."},
      {20, "Type-Fehler."},
      {21, "Falscher Modus"},
      {22, "Fehler beim Entschlüsseln."},
      {23, "Falsche Passphrase."},
      {24, "Abbruch durch Anwender."},
      {25, "Fehlender oder falscher Schlüssel."},
      {26, "Fehler beim Signieren."},
      {27, "Kein verschlüsselter\\signierter Text."},
      {28, "(Konnte nicht ermittelt werden)"},
      {29, "Der eigene Schlüssel existiert nicht: "},
      {30, "Keinen passenden Schlüssel gefunden."},
      {31, "Evtl. handelt es sich dabei um Kompatibilitätsprobleme mit älteren PGP-Versionen. Schauen Sie in "
           "der Hilfe nach möglichen Lösungswegen."},
      {32, "PGP-2-Kompatibilitätsmodus kann nicht angewandt werden. Schauen Sie in der Hilfe nach möglichen "
           "Lösungswegen."},
      {33, "Falsche(s) oder fehlende(s) Datei oder Verzeichnis. Kontrollieren Sie in den PGP-Optionen die Werte "
           "für 'Programmverzeichnis' und 'Öffentlicher Schlüsselbund'."},
      {34, "Unbekannter Fehler: "},
      {35, "Kein aktives PGP-Plugin"},
      {36, "Initialisierungsfehler: "},
      {37, "Fehler beim Übergeben der Schlüsselringe: "},
      {38, "PGP Software Development Kit Core Library not found"},
      {39, "PGP Software Development Kit Networking Library not found"},
      {40, "PGP Software Development Kit User Interface Library not found"},
      {41, "PGP Client Library not found"},
      {42, "PGP Cryptographic Support Library not found"},
      {43, "Wrong PGP version: 6.5.X or 7.X.X required"},
      {44, "Unbekannter Init-Fehler"},
      {45, "Unbrauchbarer Signier-Schlüssel."},
      {46, "PGP-Fehlermeldung konnte nicht ermittelt werden."},
      {47, "(Es wurde nur nach PGP2-kompatiblen Schlüsseln gesucht.)"},
  };
  return t;
}

}  // namespace

std::string pluginText(int number) { return table().text(number); }

std::string serverStatusText(long code) {
  switch (code) {
    // Codes 1 and 23 give an empty text, so callers get nothing to report for them.
    case 1: case 23: return {};
    case 0: return pluginText(10);
    case 2: return pluginText(11);
    // Codes 3 and 4 share text 12.
    case 3: case 4: return pluginText(12);
    case 5: return pluginText(13);
    case 6: return pluginText(14);
    case 7: return pluginText(15);
    case 8: return pluginText(16);
    case 9: return pluginText(17);
    case 10: return pluginText(18);
    case 11: return pluginText(19);
    case 12: return pluginText(20);
    case 13: return pluginText(21);
    case 14: return pluginText(22);
    // Codes 15 and 22 share text 23.
    case 15: case 22: return pluginText(23);
    case 16: return pluginText(24);
    case 17: return pluginText(25);
    case 18: return pluginText(26);
    // The numbers follow no fixed offset: 19 gives text 30 and 20 gives text 32.
    case 19: return pluginText(30);
    case 20: return pluginText(32);
    case 21: return pluginText(33);
    // Two texts joined by one space.
    case -1: return pluginText(10) + " " + pluginText(31);
    // Any other code yields text 34 followed by the code in decimal, so 99 gives text 34 then 99.
    default: return pluginText(34) + std::to_string(code);
  }
}

}  // namespace ql::qlpgp
