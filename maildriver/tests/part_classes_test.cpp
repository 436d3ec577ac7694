/*
 * Tests the part classification helpers: classify maps a ContentInfo's type, subtype, parameters
 * and transfer encoding to a handling class, a kind and a notice flag. framedNotice renders a
 * part's description between two 76-character tilde lines. charsetOf reads the charset from the
 * parameter text.
 */
#include "maildriver/part_classes.h"

#include <gtest/gtest.h>

#include "base/ansi.h"

namespace ql::mail {
namespace {

TEST(PartClasses, ClassifiesByTypeAndSubtype) {
  // Each row holds the four ContentInfo inputs and the three expected Classification fields. The
  // rows show that type and subtype match in any case ("TEXT"/"RichText" is classed like
  // text/rtf). An empty type with quoted-printable encoding still gets handling class 1.
  // application/pgp counts as text unless its parameters carry format=keys-only.
  struct Case {
    const char* type;
    const char* subtype;
    const char* parameters;
    const char* encoding;
    int handlingClass, kind;
    bool notice;
  };
  const Case cases[] = {
      {"", "", "", "quoted-printable", 1, 1, false},
      {"", "plain", "", "", 0, -1, false},
      {"TEXT", "RichText", "", "", 1, 3, false},
      {"text", "rtf", "", "", 1, 3, false},
      {"text", "html", "", "8bit", 1, 4, false},
      {"text", "enriched", "", "", 1, 5, false},
      {"text", "", "", "8bit", 1, 2, false},
      {"text", "plain", "", "7bit", 1, 0, false},
      {"text", "ascii", "", "quoted-printable", 1, 1, false},
      {"text", "rfc822-headers", "", "", 1, 0, true},
      {"text", "x-vcard", "", "", 0, -1, false},
      {"message", "rfc822", "", "", 3, -1, false},
      {"message", "partial", "", "", 0, -1, false},
      {"message", "delivery-status", "", "8bit", 2, 2, true},
      {"application", "pgp", "", "", 1, 0, false},
      {"application", "pgp", "x=1; FORMAT=TEXT", "", 1, 0, false},
      {"application", "pgp", "format=keys-only", "", 0, -1, false},
      {"application", "pdf", "", "", 0, -1, false},
      {"multipart", "mixed", "", "", 4, 0, false},
      {"image", "png", "", "", 0, -1, false},
  };
  for (const auto& c : cases) {
    ContentInfo info;
    info.type = c.type;
    info.subtype = c.subtype;
    info.parameters = c.parameters;
    info.transferEncoding = c.encoding;
    Classification got = classify(info);
    // The streamed type/subtype names the failing row, because several rows share a type.
    EXPECT_EQ(got.handlingClass, c.handlingClass) << c.type << "/" << c.subtype;
    EXPECT_EQ(got.kind, c.kind) << c.type << "/" << c.subtype;
    EXPECT_EQ(got.notice, c.notice) << c.type << "/" << c.subtype;
  }
}

TEST(PartClasses, NoticeIsFramedTo76Characters) {
  ContentInfo info;
  info.type = "message";
  info.subtype = "delivery-status";
  info.parameters = "name=x";
  info.description = "Zustellbericht";
  const std::string notice = framedNotice(info);
  // The top line is ten tildes, the title, then 48 tildes; the assert checks the 76 total so that
  // the expectation itself stays right.
  const std::string top = "~~~~~~~~~~ Quillo - Hinweis " + std::string(48, '~');
  ASSERT_EQ(top.size(), 76u);
  // Only the lead-in sentence goes through utf8ToAnsi. Parameters follow "Hinweis:", the
  // description follows "Beschreibung:", and the frame ends with an extra empty line.
  EXPECT_EQ(notice, top + "\r\n" + ql::utf8ToAnsi("Der folgende Teil der Nachricht ist vom Typ:") +
                        " message/delivery-status\r\nHinweis: name=x\r\nBeschreibung: Zustellbericht\r\n" +
                        std::string(76, '~') + "\r\n\r\n");
  // With no parameters, description or subtype, the Hinweis and Beschreibung lines are left out
  // and the type stands alone, with no slash.
  info.parameters.clear();
  info.description.clear();
  info.subtype.clear();
  EXPECT_EQ(framedNotice(info), top + "\r\nDer folgende Teil der Nachricht ist vom Typ: message\r\n" +
                                    std::string(76, '~') + "\r\n\r\n");
}

TEST(PartClasses, CharsetComesFromTheFirstParameterOnly) {
  // Quotes around the value are dropped and the parameter name matches in any case; a charset that
  // is not the first parameter yields "".
  EXPECT_EQ(charsetOf("charset=\"UTF-8\""), "UTF-8");
  EXPECT_EQ(charsetOf("Charset=utf-8; format=flowed"), "utf-8");
  EXPECT_EQ(charsetOf("format=flowed; charset=utf-8"), "");
  EXPECT_EQ(charsetOf(""), "");
}

}  // namespace
}  // namespace ql::mail
