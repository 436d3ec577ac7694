/*
 * Tests the page fields. expandFields fills a headline or footer pattern's codes once, and leaves
 * only <$Page> for fieldLineText to fill on each page. headerFieldValue reads one field from a
 * header block. displayName takes the shown name out of an address.
 */
#include "print/page_fields.h"

#include <gtest/gtest.h>

namespace ql::print {
namespace {

TEST(PageFields, PatternsAreFilledOnce) {
  // FieldValues in order: subject, name, print date.
  FieldValues v{"Angebot", "Anna Berg", "04.07.2003 10:15"};
  struct Case {
    const char* name;
    std::string pattern;
    FieldValues values;
    FieldPlace place;
    std::string page1, page12;
  } cases[] = {
      {"default headline", defaultHeadline(), v, FieldPlace::Headline, "Anna Berg - Angebot", "Anna Berg - Angebot"},
      {"default footer", defaultFooter(), v, FieldPlace::Footer, "Seite 1", "Seite 12"},
      {"every code, twice", "<$Page>/<$Page> <$PrintDate> <$Subject><$Subject>", v, FieldPlace::Footer,
       "1/1 04.07.2003 10:15 AngebotAngebot", "12/12 04.07.2003 10:15 AngebotAngebot"},
      {"codes are case-sensitive", "<$page> <$SUBJECT>", v, FieldPlace::Headline, "<$page> <$SUBJECT>", "<$page> <$SUBJECT>"},
      {"empty values in the headline", defaultHeadline(), {}, FieldPlace::Headline, "(Kein Name) - (Kein Subject)",
       "(Kein Name) - (Kein Subject)"},
      {"empty values in the footer", "[<$Name>|<$Subject>]", {}, FieldPlace::Footer, "[|]", "[|]"},
      {"subject holding codes stays text", "<$Subject> <$Page>", {"<$Page> <$Name> %d", "X", ""}, FieldPlace::Headline,
       "<$Page> <$Name> %d 1", "<$Page> <$Name> %d 12"},
      {"name holding a code stays text", "<$Name>:<$Subject>", {"S", "<$Subject>", ""}, FieldPlace::Footer,
       "<$Subject>:S", "<$Subject>:S"},
      {"a code cut short", "Seite <$Pag", v, FieldPlace::Footer, "Seite <$Pag", "Seite <$Pag"},
      {"nested brackets", "<<$Page>>", v, FieldPlace::Footer, "<1>", "<12>"},
  };
  // Codes match with their case and each is expanded once, so codes or "%d" inside a value stay
  // plain text. Empty values become the "(Kein …)" texts only in the headline. A code that is cut
  // short stays as typed. In "<<$Page>>" only the inner code counts.
  for (const auto& c : cases) {
    auto line = expandFields(c.pattern, c.values, c.place);
    EXPECT_EQ(fieldLineText(line, 1), c.page1) << c.name;
    EXPECT_EQ(fieldLineText(line, 12), c.page12) << c.name;
  }
}

TEST(PageFields, HeaderFieldValues) {
  std::string block =
      "Received: from x\r\nFrom:   Anna <a@b.de>\r\nsubject:\tHallo Welt \r\nX-Subject: nein\r\n"
      "To: c@d.de,\r\n e@f.de\r\nDate:";
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"From:", "Anna <a@b.de>"},
      {"Subject:", "Hallo Welt "},
      {"To:", "c@d.de,"},  // folded lines are not joined
      {"Date:", ""},
      {"Cc:", ""},
      {"Received:", "from x"},
  };
  // Names match without case but only at a line start, so "X-Subject:" does not count. Leading
  // blanks and TABs of a value are cut and trailing ones kept. A folded continuation line is not
  // joined. A missing or empty field gives "".
  for (const auto& c : cases) EXPECT_EQ(headerFieldValue(block, c.name), c.value) << c.name;
}

TEST(PageFields, DisplayNames) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"Anna Berg <anna@berg.de>", "Anna Berg"},
      {"\"Berg, Anna\" <anna@berg.de>", "Berg, Anna"},
      {"<anna@berg.de>", "anna@berg.de"},
      {"anna@berg.de (Anna Berg)", "Anna Berg"},
      {"anna@berg.de", "anna@berg.de"},
      {"  anna@berg.de  ", "anna@berg.de"},
      {"\"\" <anna@berg.de>", "anna@berg.de"},
      {"\"A\" <a@b>", "A"},
      {"anna@berg.de ()", "anna@berg.de"},
      {"", ""},
      {"Anna <anna@berg.de", "Anna"},
      {"\"Anna", "\"Anna"},  // a lone quote is no pair
  };
  // The name is the quoted or plain text before "<…>", or the comment in parentheses after an
  // address. Failing both, it is the address without brackets and blanks, which is also what an
  // empty name or empty comment gives. An unclosed '<' still yields the text before it.
  for (const auto& c : cases) EXPECT_EQ(displayName(c.address), c.name) << c.address;
}

}  // namespace
}  // namespace ql::print
