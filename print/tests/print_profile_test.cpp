/*
 * Checks the print profile's text form and its files. parseProfile reads key=value lines over a
 * default PrintProfile, profileText writes the keys in one fixed order, and the two must agree
 * across a round trip. Further tests cover saving through a temporary file, finding the .PRF file
 * whatever its case, listing and choosing profile names, and deciding whether a shown profile
 * differs from the loaded one. They also cover reading the short header field list from a settings
 * text. Most expectations are a default profile plus the few fields a case sets, so any field not
 * named must keep its default.
 */
#include "print/print_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/tests/temp_dir.h"

namespace ql::print {
namespace {

using ql::testing::TempDir;

// Each case parses its text and compares it with a default profile changed only by its adjust
// function. Keys are matched exactly, so "copy" and "TOP" are ignored as unknown keys.
TEST(PrintProfile, ReadingKeepsDefaultsForWhatTheFileLacks) {
  PrintProfile defaults;
  struct Case {
    const char* name;
    const char* text;
    void (*adjust)(PrintProfile&);
  } cases[] = {
      {"empty file", "", [](PrintProfile&) {}},
      {"only Copy", "Copy=3\r\n", [](PrintProfile& p) { p.copy = 3; }},
      {"unknown keys and lines without =", "Farbe=rot\r\nKommentar\r\nTop=1.5\r\n", [](PrintProfile& p) { p.top = 1.5f; }},
      {"keys compared case-sensitively", "copy=4\r\nTOP=9\r\n", [](PrintProfile&) {}},
      {"bad numbers read their leading digits", "Top=3cm\r\nLeft=abc\r\nLineSpace=150%\r\nCopy=x\r\n",
       [](PrintProfile& p) {
         // Values are cut to their leading number: "Top=3cm" gives 3 and "LineSpace=150%" gives
         // 150.
         p.top = 3;
         // "Left=abc" gives 0 rather than the default: a key that is present overwrites its field
         // even when no digit can be read.
         p.left = 0;
         p.lineSpace = 150;
         p.copy = 0;
       }},
      {"split at the first =", "HeadlineCaption=a=b <$Page>\r\n", [](PrintProfile& p) { p.headlineCaption = "a=b <$Page>"; }},
      {"LF only and no last break", "Footer=0\nHeadline=0", [](PrintProfile& p) { p.footer = p.headline = false; }},
      {"font text", "FontText=Arial;10.5;-1;0;-1;0;255\r\n",
       [](PrintProfile& p) {
         // The third and fifth fields carry bold and underline, with -1 read as true and 0 as
         // false, and the last field carries the colour.
         p.font.name = "Arial";
         p.font.size = 10.5;
         p.font.bold = p.font.underline = true;
         p.font.color = 255;
       }},
      {"short font text", "FontText=Arial\r\n", [](PrintProfile& p) { p.font.name = "Arial"; }},
      {"negative copies stored as they stand", "Copy=-2\r\n", [](PrintProfile& p) { p.copy = -2; }},
      {"huge numbers do not overflow", "Copy=99999999999999\r\nTop=1e400\r\n",
       [](PrintProfile& p) {
         // An out-of-range count clamps to the int maximum instead of wrapping. "1e400" reads as 1
         // because reading stops at the "e": an exponent is never part of the leading number.
         p.copy = 2147483647;
         p.top = 1;
       }},
  };
  for (const auto& c : cases) {
    PrintProfile want = defaults;
    c.adjust(want);
    EXPECT_EQ(parseProfile(c.text), want) << c.name;
  }
}

// copiesOf never returns less than one. Stored values of zero or below print a single copy, and
// larger values pass through, so -5 gives 1 and 99 gives 99.
TEST(PrintProfile, CopiesBelowOnePrintOnce) {
  struct Case {
    int stored, printed;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {99, 99}};
  for (const auto& c : cases) {
    PrintProfile p;
    p.copy = c.stored;
    EXPECT_EQ(copiesOf(p), c.printed) << c.stored;
  }
}

TEST(PrintProfile, WrittenInTheFixedOrderWithShortestNumbers) {
  PrintProfile p;
  p.printer = "PDF";
  p.top = 2.5f;
  p.bottom = 2;
  p.left = 1.25f;
  p.right = 0.1f;
  EXPECT_EQ(profileText(p),
            "Printer=PDF\r\nPort=\r\nTop=2.5\r\nBottom=2\r\nLeft=1.25\r\nRight=0.1\r\nHeader=1\r\nHeadline=-1\r\n"
            "HeadlineCaption=\r\nLineSpace=100\r\nFooter=-1\r\nFooterCaption=\r\n"
            "FontText=Courier New;9;0;0;0;0;0\r\nOrientation=0\r\nPaperSize=0\r\nCopy=1\r\nShowAttach=-1\r\n"
            "AlwaysAsText=-1\r\n");
}

// Every field is moved away from its default, so each key must be written and read under the same
// name.
TEST(PrintProfile, EveryKeyReadsBackAsWritten) {
  PrintProfile p;
  p.printer = "Kyocera FS";
  p.port = "LPT1:";
  p.top = 1.7f;
  p.bottom = 3;
  p.left = 0.5f;
  p.right = 4.25f;
  p.header = 2;
  p.headline = false;
  p.headlineCaption = "<$Subject> | <$PrintDate>";
  p.lineSpace = 150;
  p.footer = false;
  p.footerCaption = "S. <$Page>";
  p.font = {"Times New Roman", 12.5, true, true, false, true, 16711680};
  p.orientation = 2;
  p.paperSize = 9;
  p.copy = 7;
  p.showAttach = false;
  p.alwaysAsText = false;
  EXPECT_EQ(parseProfile(profileText(p)), p);
  EXPECT_EQ(parseProfile(profileText(PrintProfile{})), PrintProfile{});
  // numbers far out of any sensible range are written in full, not cut
  p.font.size = 1e300;
  // Reading ignores exponents, so 1e300 comes back equal only if it is written as plain digits.
  // The margin near the float maximum tests the other extreme.
  p.top = 3.4e38f;
  EXPECT_EQ(parseProfile(profileText(p)).font.size, 1e300);
  // The second write and read must reproduce the first, so values settle after a single round
  // trip.
  EXPECT_EQ(parseProfile(profileText(p)), parseProfile(profileText(parseProfile(profileText(p)))));
}

TEST(PrintProfile, NumberTexts) {
  struct Dec {
    const char* text;
    double value;
  } decs[] = {{"2.5", 2.5}, {" 7", 7}, {"-1.5x", -1.5}, {"+3", 3}, {"", 0}, {".", 0}, {"abc", 0}, {"12.", 12}, {".5", 0.5}};
  // leadingDecimal skips leading spaces, takes a sign, and accepts a dot with digits on either
  // side. Text without any digit, even a lone ".", gives 0.
  for (const auto& d : decs) EXPECT_DOUBLE_EQ(leadingDecimal(d.text), d.value) << d.text;
  struct Single {
    float value;
    const char* text;
  } singles[] = {{2.5f, "2.5"}, {2.0f, "2"}, {0.1f, "0.1"}, {1.7f, "1.7"}, {0, "0"}, {12.25f, "12.25"}};
  // singleText drops a trailing ".0", so 2.0f becomes "2", and keeps only the digits the float
  // needs.
  for (const auto& s : singles) EXPECT_EQ(singleText(s.value), s.text) << s.value;
}

TEST(PrintProfile, SavedThroughATemporaryFileAndReadBack) {
  TempDir dir;
  PrintProfile p;
  p.copy = 2;
  p.top = 1.5f;
  // saveProfile returns an empty string on success and the error detail otherwise. The file it
  // creates gets the upper-case ".PRF" extension.
  ASSERT_EQ(saveProfile(dir.dir(), "Brief", p), "");
  auto load = loadProfile(dir.dir(), "Brief", readWholeFile);
  EXPECT_TRUE(load.ok);
  EXPECT_EQ(load.profile, p);
  // only the profile is left in the folder
  EXPECT_EQ(fileNamesIn(dir.dir()), std::vector<std::string>{"Brief.PRF"});

  // A second save replaces the contents of the existing file.
  p.copy = 5;
  ASSERT_EQ(saveProfile(dir.dir(), "Brief", p), "");
  EXPECT_EQ(loadProfile(dir.dir(), "Brief", readWholeFile).profile.copy, 5);
}

TEST(PrintProfile, TheFileIsFoundWhateverItsCase) {
  TempDir dir;
  dir.write("bRIEF.prf", "Copy=3\r\n");
  // profileFileIn returns the existing file whose name matches case-insensitively and keeps its
  // spelling on disk. Only when none matches does it build the name plus ".PRF", as for "Neu".
  EXPECT_EQ(profileFileIn(dir.dir(), "Brief"), dir.file("bRIEF.prf"));
  EXPECT_EQ(loadProfile(dir.dir(), "Brief", readWholeFile).profile.copy, 3);
  PrintProfile p;
  p.copy = 6;
  // Saving under another spelling writes into the existing file, so the folder never holds two
  // spellings of one profile.
  ASSERT_EQ(saveProfile(dir.dir(), "BRIEF", p), "");
  EXPECT_EQ(fileNamesIn(dir.dir()), std::vector<std::string>{"bRIEF.prf"}) << "overwritten, not doubled";
  EXPECT_EQ(loadProfile(dir.dir(), "brief", readWholeFile).profile.copy, 6);
  EXPECT_EQ(profileFileIn(dir.dir(), "Neu"), dir.file("Neu.PRF"));
}

TEST(PrintProfile, AFailedSaveKeepsTheOldProfile) {
  TempDir dir;
  PrintProfile old;
  old.copy = 4;
  ASSERT_EQ(saveProfile(dir.dir(), "Brief", old), "");
  // the temporary file's place is taken, so the new text cannot be written
  std::filesystem::create_directory(dir.file("Brief.PRF.tmp"));
  PrintProfile changed;
  changed.copy = 9;
  std::string detail = saveProfile(dir.dir(), "Brief", changed);
  EXPECT_NE(detail, "");
  // The detail starts with the profile file's path and ", ", followed by the reason.
  EXPECT_EQ(detail.rfind(dir.file("Brief.PRF") + ", ", 0), 0u) << detail;
  EXPECT_EQ(loadProfile(dir.dir(), "Brief", readWholeFile).profile.copy, 4);
}

TEST(PrintProfile, MissingFileGivesTheDefaultsUnreadableOneFails) {
  TempDir dir;
  auto missing = loadProfile(dir.dir(), "Fehlt", readWholeFile);
  // A profile file that does not exist is not an error: loading succeeds with the defaults.
  EXPECT_TRUE(missing.ok);
  EXPECT_EQ(missing.profile, PrintProfile{});
  // A directory under the profile's file name is found but cannot be read. That makes the load
  // fail, while it still hands back the defaults.
  std::filesystem::create_directory(dir.file("Ordner.PRF"));
  auto unreadable = loadProfile(dir.dir(), "Ordner", readWholeFile);
  EXPECT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.detail.rfind(dir.file("Ordner.PRF") + ", ", 0), 0u) << unreadable.detail;
  EXPECT_EQ(unreadable.profile, PrintProfile{});
}

TEST(PrintProfile, NamesAndSelection) {
  // With no profile files at all, the list holds the single name "Standard".
  EXPECT_EQ(profileNamesIn({}), std::vector<std::string>{"Standard"});
  // Only names ending in ".PRF", in any case, count, and a bare ".PRF" with nothing before it is
  // dropped. Plain letter names come back with a capital first letter and the rest lower-case.
  EXPECT_EQ(profileNamesIn({"a.txt", "BRIEF.PRF", "entwurf.prf", "\xc4nderung.Prf", ".PRF", "x.PPF"}),
            (std::vector<std::string>{"Brief", "Entwurf", "\xc4nderung"}));
  std::vector<std::string> names{"Brief", "Entwurf"};
  // profileIndex matches case-insensitively and falls back to index 0 for an unknown or empty
  // name.
  EXPECT_EQ(profileIndex(names, "ENTWURF"), 1u);
  EXPECT_EQ(profileIndex(names, "brief"), 0u);
  EXPECT_EQ(profileIndex(names, "Unbekannt"), 0u);
  EXPECT_EQ(profileIndex(names, ""), 0u);
}

// profileChanged judges by the written text. The next float above a margin still counts as a
// change, because its written number differs. Setting the font size to 9.0, the default shown in
// the written font text, writes the same text and so counts as no change.
TEST(PrintProfile, ChangesCountAsTheFileWouldWriteThem) {
  PrintProfile loaded;
  struct Case {
    const char* name;
    void (*change)(PrintProfile&);
    bool changed;
  } cases[] = {
      {"nothing", [](PrintProfile&) {}, false},
      {"copies", [](PrintProfile& p) { p.copy = 2; }, true},
      {"font colour", [](PrintProfile& p) { p.font.color = 1; }, true},
      {"headline pattern", [](PrintProfile& p) { p.headlineCaption = "x"; }, true},
      {"the smallest change of a margin", [](PrintProfile& p) { p.top = std::nextafter(p.top, 3.0f); }, true},
      {"font size the same number", [](PrintProfile& p) { p.font.size = 9.0; }, false},
  };
  for (const auto& c : cases) {
    PrintProfile shown = loaded;
    c.change(shown);
    EXPECT_EQ(profileChanged(loaded, shown), c.changed) << c.name;
  }
  // The question puts the profile name in square brackets.
  EXPECT_EQ(saveQuestion("Brief"), "Das Profil [Brief] wurde ver\xe4ndert. Speichern?");
}

TEST(PrintProfile, ShortHeaderFieldsFromTheSettings) {
  // These eight fields are used when the settings lack the key or give it an empty value.
  std::vector<std::string> standard{"From:", "To:", "Cc:", "Bcc:", "Organization:", "Subject:", "Date:", "Reply-To:"};
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::string> fields;
  } cases[] = {
      {"missing", "[Main]\r\nFoo=1\r\n", standard},
      {"empty", "[Main]\r\nHeaderShortFields=\r\nX=1", standard},
      {"any case and section", "[Anzeige]\r\nheadershortfields=From:\xa0Subject:\r\nX=1", {"From:", "Subject:"}},
      {"last line", "HEADERSHORTFIELDS=Date:", {"Date:"}},
  };
  // The key is found in any section and in any case, and its value is split at the separator byte
  // into single field names. A key on the last line without a line break is still read.
  for (const auto& c : cases) EXPECT_EQ(shortHeaderFields(c.settings), c.fields) << c.name;
}

}  // namespace
}  // namespace ql::print
