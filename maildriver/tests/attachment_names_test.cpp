/*
 * Table-driven tests of the attachment name helpers: reading a parameter value, splitting a name,
 * cleaning it for the file system, naming a part or an embedded mail, and counting up to a free
 * name within the path limit. Each failure message carries its input, so a failing row names
 * itself.
 */
#include "maildriver/attachment_names.h"

#include <gtest/gtest.h>

#include <set>

namespace ql::mail {
namespace {

TEST(AttachmentNames, ParameterValues) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"attachment; filename=\"Mein Bericht.pdf\"", "Mein Bericht.pdf"},  // quoted: blanks kept
      {"inline; FILENAME=a.txt; size=3", "a.txt"},
      {"name=a b.txt", "a"},                                                // a blank ends it
      {"name=a,b.txt", "a"},
      {"name=\"offen", "offen"},                                            // no closing quote
      {"attachment", ""},
  };
  // A quoted value runs to its closing quote or to the end, and an unquoted one stops at a blank
  // or comma. "name=" also finds "filename=" and "FILENAME=".
  for (const auto& c : cases) EXPECT_EQ(parameterValue(c.value, "name="), c.expected) << c.value;
}

TEST(AttachmentNames, SplitsAtBackslashAndLastDot) {
  struct Case {
    const char* text;
    const char* base;
    const char* extension;
  };
  const Case cases[] = {
      {"C:\\Daten\\bericht.pdf", "bericht", "pdf"},
      {"archiv.tar.gz", "archiv.tar", "gz"},
      {"README", "README", ""},
      {"c:bild.gif", "", ""},  // colon without backslash: no name at all
  };
  // The base is what lies before the last dot, after the last backslash.
  for (const auto& c : cases) {
    SplitName s = splitFileName(c.text);
    EXPECT_EQ(s.base, c.base) << c.text;
    EXPECT_EQ(s.extension, c.extension) << c.text;
  }
}

TEST(AttachmentNames, CleansNames) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // Forbidden characters become blanks in the base, as in "Tab\there,so.doc", and vanish from the
  // extension, as in "t<x>t". An empty base becomes "File" and an extension of only forbidden
  // characters becomes "ext". A 300-character base is cut to 226 + ".txt" = 230, while a
  // 200-character extension is cut to 189, giving 40 + 1 + 189 = 230.
  const Case cases[] = {
      {"a*b?.t<x>t", "a b.txt"},
      {"x.<>", "x.ext"},             // an extension of forbidden characters only
      {".profile", "File.profile"},
      {"C:foo.txt", "File"},         // colon but no backslash: no name, no extension
      {"Tab\there,so.doc", "Tab here so.doc"},
      {std::string(300, 'b') + ".txt", std::string(226, 'b') + ".txt"},
      {std::string(40, 'b') + "." + std::string(200, 'e'), std::string(40, 'b') + "." + std::string(189, 'e')},
      // Windows device names, with any extension, would open the device instead of a file
      {"CON.txt", "CON_.txt"},
      {"nul.tar.gz", "nul_.tar.gz"},
      {"Aux", "Aux_"},
      {"LPT9 .doc", "LPT9_.doc"},
      {"com1.", "com1_"},
      {"COM10.txt", "COM10.txt"},
      {"console.txt", "console.txt"},
      {"CON-1.txt", "CON-1.txt"},
      // superscript digits of code page 1252 make device names too
      {"COM\xb9.txt", "COM\xb9_.txt"},
      {"com\xb2", "com\xb2_"},
      {"LPT\xb3 .doc", "LPT\xb3_.doc"},
      {"lpt\xb9.tar.gz", "lpt\xb9_.tar.gz"},
      {"COM\xbc.txt", "COM\xbc.txt"},  // one quarter is no digit
      // nothing but dots (and blanks) names the folder itself or its parent
      {"...", "File"},
      {"....", "File"},
      {"..", "File"},
      {". .", "File"},
      {"..pdf", "..pdf"},
  };
  // Device names in these rows gain "_" before the extension, including names with superscript
  // digits, and a blank or trailing dot there gives way to it. "COM10", "console", "CON-1" and the
  // one-quarter name stay unchanged. Names made only of dots and blanks become "File", while
  // "..pdf" is kept.
  for (const auto& c : cases) {
    std::string cleaned = cleanFileName(c.name);
    EXPECT_EQ(cleaned, c.expected) << c.name;
    // Every row, the long ones included, must come out at 230 characters or fewer.
    EXPECT_LE(cleaned.size(), 230u);
  }
}

TEST(AttachmentNames, NameOfAPartFile) {
  struct Case {
    ContentInfo info;
    const char* name;
    bool namesFile;
  };
  auto info = [](const char* type, const char* subtype, const char* parameters, const char* disposition,
                 const char* description) {
    ContentInfo i;
    i.type = type;
    i.subtype = subtype;
    i.parameters = parameters;
    i.disposition = disposition;
    i.description = description;
    return i;
  };
  // In these rows, namesFile is true exactly where a parameter or the disposition gave a name,
  // even when cleaning turned it into "File". Otherwise the base comes from the description or
  // from a type label, and the extension from the type.
  const Case cases[] = {
      {info("application", "pdf", "", "attachment; filename=\"Mein Bericht.pdf\"", ""), "Mein Bericht.pdf", true},
      {info("application", "pdf", "name=report", "", ""), "report.pdf", true},          // extension from the table
      {info("image", "gif", "name=.gif", "", ""), "Bild.gif", true},                    // base from the label
      {info("image", "jpeg", "", "", ""), "Bild.jpg", false},
      {info("Image", "JPEG", "", "inline", "Urlaub am Strand"), "Urlaub am Strand.jpg", false},
      {info("image", "png", "", "", "Urlaub: Strand"), "File", false},  // a colon leaves no name
      {info("application", "x-unbekannt", "", "", ""), "Dokument.ext", false},
      {info("model", "vrml", "", "", ""), "File.ext", false},
      {info("text", "plain", "charset=us-ascii", "", ""), "Text.txt", false},
      {info("model", "vrml", "name=\"...\"", "", ""), "File", true},
      {info("application", "x-unbekannt", "", "attachment; filename=\"....\"", ""), "File", true},
  };
  for (const auto& c : cases) {
    PartName n = partFileName(c.info);
    EXPECT_EQ(n.name, c.name) << c.name;
    EXPECT_EQ(n.namesFile, c.namesFile) << c.name;
  }
}

TEST(AttachmentNames, EmbeddedMailNames) {
  struct Case {
    const char* header;
    const char* expected;
  };
  // The sender's display name, or address, and the subject are joined by " - " and get ".msg".
  // Colons, backslashes and stars become blanks, runs of blanks shrink to one, and a header with
  // neither field gives "File.msg".
  const Case cases[] = {
      {"From: Hans Meier <h@example.org>\r\nSubject: Re: Wort\r\n", "Hans Meier - Re Wort.msg"},
      {"Subject: Hallo\r\n", "Hallo.msg"},
      {"From: h@example.org\r\n", "h@example.org.msg"},
      {"To: x\r\n", "File.msg"},
      {"From: a\\b <x@y>\r\nSubject: 1 *** 2\r\n", "a b - 1 2.msg"},
  };
  for (const auto& c : cases) EXPECT_EQ(embeddedMailName(c.header), c.expected) << c.header;
}

TEST(AttachmentNames, UniqueNamesCountUp) {
  // Counting starts at -1 and skips taken names. With "a.txt" and "a-1.txt" taken, the next name
  // is "a-2.txt". The number goes before the extension, or at the end when there is none.
  std::set<std::string> taken = {"d/a.txt", "d/a-1.txt", "d/README"};
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  EXPECT_EQ(uniqueFileName("d/", "b.txt", exists).name, "b.txt");
  EXPECT_FALSE(uniqueFileName("d/", "b.txt", exists).renamed);
  EXPECT_EQ(uniqueFileName("d/", "a.txt", exists).name, "a-2.txt");
  EXPECT_TRUE(uniqueFileName("d/", "a.txt", exists).renamed);
  EXPECT_EQ(uniqueFileName("d/", "README", exists).name, "README-1");
}

TEST(AttachmentNames, UniqueNamesStayInsideThePathLimit) {
  // 259 characters is the longest path the plain Windows calls open.
  const std::string dir = std::string(200, 'd') + "/";
  const std::string asked = std::string(100, 'n') + ".pdf";
  std::set<std::string> taken;
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  UniqueName first = uniqueFileName(dir, asked, exists);
  EXPECT_EQ(first.name, std::string(54, 'n') + ".pdf");
  EXPECT_TRUE(first.renamed);
  // exists receives directory plus name, so the full path is stored.
  taken.insert(dir + first.name);
  UniqueName second = uniqueFileName(dir, asked, exists);
  EXPECT_EQ(second.name, std::string(52, 'n') + "-1.pdf");
  EXPECT_EQ(dir.size() + second.name.size(), 259u);
  // A cut that would end in a blank loses it, as Windows would.
  EXPECT_EQ(uniqueFileName(dir, std::string(53, 'n') + " x.pdf", exists).name, std::string(53, 'n') + ".pdf");
  // A name that fits keeps its name.
  EXPECT_FALSE(uniqueFileName(dir, "short.pdf", exists).renamed);
}

TEST(AttachmentNames, LongExtensionsAreCutToThePathLimitToo) {
  const std::string dir = std::string(40, 'd') + "/";  // 41 characters, as "C:\\Users\\...\\Attach\\"
  std::set<std::string> taken;
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  // Both asked names have already been cut by cleanFileName. In twelve rounds each, every name
  // must be new, fit within 259, and keep the first character and part of the extension.
  for (const std::string& asked : {cleanFileName("a." + std::string(300, 'e')), cleanFileName(std::string(300, 'b') + "." + std::string(300, 'e'))}) {
    taken.clear();
    for (int round = 0; round < 12; ++round) {
      UniqueName u = uniqueFileName(dir, asked, exists);
      EXPECT_LE(dir.size() + u.name.size(), 259u) << u.name;
      EXPECT_TRUE(u.renamed);
      EXPECT_EQ(u.name.front(), asked.front());
      // ASSERT stops the test at the first name that lost its extension.
      ASSERT_NE(u.name.find(".eee"), std::string::npos) << u.name;  // the extension is cut, not dropped
      EXPECT_EQ(taken.count(dir + u.name), 0u) << u.name;
      taken.insert(dir + u.name);
    }
  }
  // 259 - 41 leaves 218 characters. "a." + 228 "e" is cut in the extension to "a." + 216, and "-1"
  // takes two more, leaving 214.
  UniqueName first = uniqueFileName(dir, "a." + std::string(228, 'e'), [](const std::string&) { return false; });
  EXPECT_EQ(first.name, "a." + std::string(216, 'e'));
  taken = {dir + first.name};
  EXPECT_EQ(uniqueFileName(dir, "a." + std::string(228, 'e'), exists).name, "a-1." + std::string(214, 'e'));
}

}  // namespace
}  // namespace ql::mail
