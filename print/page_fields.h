#pragma once
// Headline and footer patterns: "<$Subject>", "<$Name>", "<$Page>", "<$PrintDate>". The pattern
// is scanned once; the values put in (subject, sender, date) are never scanned again, so a
// subject holding "<$Page>" or "%d" prints as it stands.
#include <string>
#include <string_view>
#include <vector>

namespace ql::print {

struct FieldPiece {
  enum Kind { Text, PageNumber } kind = Text;
  std::string text;
  bool operator==(const FieldPiece&) const = default;
};
using FieldLine = std::vector<FieldPiece>;

struct FieldValues {
  std::string subject, name, printDate;
};

enum class FieldPlace { Headline, Footer };

// The default patterns: "<$Name> - <$Subject>" and "Seite <$Page>".
std::string defaultHeadline();
std::string defaultFooter();

// The pattern with its placeholders filled (case-sensitive). In the headline an empty subject is
// "(Kein Subject)" and an empty name "(Kein Name)".
FieldLine expandFields(std::string_view pattern, const FieldValues& values, FieldPlace place);

// The line's text for page `page`.
std::string fieldLineText(const FieldLine& line, int page);

// The value of a header field (name with its ":"), compared without regard to case; leading
// characters of code 32 or less removed; folded lines are not joined. Empty when missing.
std::string headerFieldValue(std::string_view headerBlock, std::string_view name);

// The display name of an address text ("Anna <a@b>", "a@b (Anna)", "\"Anna\" <a@b>"); the
// address when there is no name.
std::string displayName(std::string_view address);

}  // namespace ql::print
