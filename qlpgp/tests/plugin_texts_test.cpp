/*
 * Checks the numbered message texts and the mapping from server status codes to them. The texts
 * are kept in the ANSI code page, so comparisons with the UTF-8 literals here convert first, while
 * the size and byte checks look at the stored form.
 */
#include <gtest/gtest.h>

#include "base/ansi.h"
#include "qlpgp/plugin_texts.h"

namespace ql::qlpgp {
namespace {

// Converts the stored text so it compares equal to the UTF-8 literals in this file.
std::string u8(int n) { return ansiToUtf8(pluginText(n)); }

TEST(PluginTexts, NumberedTextsAreTheProgramsOwn) {
  struct Row {
    int number;
    const char* utf8;
  } rows[] = {
      {1, "&OK"},
      {2, "&Abbrechen"},
      {3, "Passphrase Eingabe"},
      {4, "Für folgende(n) Empfänger wurde kein Schlüssel gefunden: "},
      {5, "Datei nicht gefunden."},
      {8, "Passphrase (verschlüsselt) im &Speicher halten"},
      {21, "Falscher Modus"},
      {23, "Falsche Passphrase."},
      {27, "Kein verschlüsselter\\signierter Text."},
      {29, "Der eigene Schlüssel existiert nicht: "},
      {33, "Falsche(s) oder fehlende(s) Datei oder Verzeichnis. Kontrollieren Sie in den PGP-Optionen die Werte "
           "für 'Programmverzeichnis' und 'Öffentlicher Schlüsselbund'."},
      {35, "Kein aktives PGP-Plugin"},
      {37, "Fehler beim Übergeben der Schlüsselringe: "},
      {43, "Wrong PGP version: 6.5.X or 7.X.X required"},
      {47, "(Es wurde nur nach PGP2-kompatiblen Schlüsseln gesucht.)"},
  };
  for (const Row& r : rows) EXPECT_EQ(u8(r.number), r.utf8) << r.number;
  // ANSI: one byte per umlaut
  EXPECT_EQ(pluginText(5).size(), 21u);
  EXPECT_EQ(static_cast<unsigned char>(pluginText(4)[1]), 0xfc);
  // Numbers 1 to 47 all have a text, while 0 and 48 to 50 have none, pinning the table's range at
  // both ends.
  for (int n = 1; n <= 47; ++n) EXPECT_FALSE(pluginText(n).empty()) << n;
  for (int n : {0, 48, 49, 50}) EXPECT_TRUE(pluginText(n).empty()) << n;
}

// The mapping is many-to-one: 3 and 4 share a text, as do 15 and 22, and codes 1 and 23 map to no
// text at all.
TEST(PluginTexts, ServerStatusCodesHaveTheirTexts) {
  struct Row {
    long code;
    int number;  // 0: no text
  } rows[] = {{1, 0},   {0, 10},  {2, 11},  {3, 12},  {4, 12},  {5, 13},  {6, 14},  {7, 15},
              {8, 16},  {9, 17},  {10, 18}, {11, 19}, {12, 20}, {13, 21}, {14, 22}, {15, 23},
              {22, 23}, {16, 24}, {17, 25}, {18, 26}, {19, 30}, {20, 32}, {21, 33}, {23, 0}};
  for (const Row& r : rows) EXPECT_EQ(serverStatusText(r.code), r.number ? pluginText(r.number) : "") << r.code;
  // -1 is the one code made of two texts joined by a blank.
  EXPECT_EQ(serverStatusText(-1), pluginText(10) + " " + pluginText(31));
  EXPECT_EQ(u8(34), "Unbekannter Fehler: ");
  // Unlisted codes append the number, sign included, to text 34.
  EXPECT_EQ(ansiToUtf8(serverStatusText(24)), "Unbekannter Fehler: 24");
  EXPECT_EQ(ansiToUtf8(serverStatusText(-7)), "Unbekannter Fehler: -7");
}

}  // namespace
}  // namespace ql::qlpgp
