/*
 * Expands headline and footer patterns and extracts header values for them. expandFields turns a
 * pattern into text pieces and page-number pieces in one pass, and fieldLineText renders a line
 * for a given page. headerFieldValue and displayName produce the subject and name values that
 * composeMail feeds in.
 */
#include "print/page_fields.h"

#include "base/text.h"
#include "print/prnt_texts.h"

namespace ql::print {

namespace {

void addText(FieldLine& line, std::string_view text) {
  if (text.empty()) return;
  // Adjacent text is merged, so a line never holds two consecutive Text pieces.
  if (!line.empty() && line.back().kind == FieldPiece::Text)
    line.back().text += text;
  else
    line.push_back({FieldPiece::Text, std::string(text)});
}

std::string unquoted(std::string text) {
  // Strips one pair of enclosing quotes; a bare "" becomes empty.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.size() < 3 ? "" : text.substr(1, text.size() - 2);
  return text;
}

std::string withoutComment(const std::string& address) {
  std::size_t open = address.find('(');
  if (open == std::string::npos) return address;
  std::size_t close = address.find(')', open);
  if (close == std::string::npos) return address;
  // Only the first parenthesised part is removed.
  return trim(address.substr(0, open) + address.substr(close + 1));
}

}  // namespace

std::string defaultHeadline() { return "<$Name> - <$Subject>"; }
std::string defaultFooter() { return printText(kPageWord) + " <$Page>"; }

FieldLine expandFields(std::string_view pattern, const FieldValues& values, FieldPlace place) {
  bool headline = place == FieldPlace::Headline;
  // The placeholders for an empty subject or name apply only in the headline; a footer keeps them
  // empty.
  std::string subject = values.subject.empty() && headline ? printText(kNoSubject) : values.subject;
  std::string name = values.name.empty() && headline ? printText(kNoName) : values.name;
  struct Code {
    std::string_view code;
    const std::string* value;  // null: the page number
  };
  const Code codes[] = {{"<$Subject>", &subject}, {"<$Name>", &name}, {"<$Page>", nullptr}, {"<$PrintDate>", &values.printDate}};
  FieldLine line;
  std::size_t i = 0, plain = 0;
  while (i < pattern.size()) {
    const Code* hit = nullptr;
    if (pattern[i] == '<')
      for (const auto& c : codes)
        if (pattern.substr(i, c.code.size()) == c.code) hit = &c;
    if (!hit) {
      ++i;
      continue;
    }
    // Copies the literal text since the last code, then the value. Example: "Seite <$Page>"
    // becomes Text "Seite " followed by a PageNumber piece, which fieldLineText renders for page 3
    // as "Seite 3".
    addText(line, pattern.substr(plain, i - plain));
    if (hit->value)
      addText(line, *hit->value);
    else
      line.push_back({FieldPiece::PageNumber, {}});
    i += hit->code.size();
    plain = i;
  }
  addText(line, pattern.substr(plain));
  return line;
}

std::string fieldLineText(const FieldLine& line, int page) {
  std::string text;
  for (const auto& piece : line) text += piece.kind == FieldPiece::Text ? piece.text : std::to_string(page);
  return text;
}

std::string headerFieldValue(std::string_view headerBlock, std::string_view name) {
  // The search runs in an uppercased copy, and the value is cut from the original at the same
  // offset. The leading CR LF lets the first line match, and the trailing one ensures an end is
  // found. Example: "subject:" on "Subject:  Hi" gives "Hi".
  std::string block = toUpperAnsi("\r\n" + std::string(headerBlock) + "\r\n");
  std::string original = "\r\n" + std::string(headerBlock) + "\r\n";
  std::size_t at = block.find("\r\n" + toUpperAnsi(name));
  if (at == std::string::npos) return {};
  std::size_t start = at + 2 + name.size();
  std::size_t end = original.find("\r\n", start);
  std::string value = original.substr(start, end - start);
  std::size_t lead = 0;
  while (lead < value.size() && static_cast<unsigned char>(value[lead]) <= 32) ++lead;
  return value.substr(lead);
}

std::string displayName(std::string_view text) {
  std::string name, address;
  std::size_t lt = text.find('<');
  if (lt != std::string_view::npos) {
    // Handles "Anna <a@b>"; the text after "<" runs to ">" or to the end.
    if (!text.empty() && text.front() != '"') {
      name = trim(text.substr(0, lt));
      std::size_t gt = text.find('>', lt);
      address = trim(text.substr(lt + 1, gt == std::string_view::npos ? std::string_view::npos : gt - lt - 1));
    } else {
      // Handles a quoted name: "\"Anna\" <a@b>" gives Anna, and the address is searched after the
      // closing quote.
      std::size_t q = text.find('"', 1);
      name = std::string(text.substr(1, q == std::string_view::npos ? std::string_view::npos : q - 1));
      std::size_t from = q == std::string_view::npos ? lt : text.find('<', q);
      if (from != std::string_view::npos) {
        std::size_t gt = text.find('>', from);
        address = trim(text.substr(from + 1, gt == std::string_view::npos ? std::string_view::npos : gt - from - 1));
      }
    }
  } else if (std::size_t open = text.find('('); open != std::string_view::npos) {
    // Handles "a@b (Anna)": the comment is the name.
    address = trim(text.substr(0, open));
    std::size_t close = text.find(')', open);
    name = trim(text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
  } else {
    address = trim(text);
  }
  address = unquoted(withoutComment(address));
  name = unquoted(name);
  // The name wins; otherwise the address, without its comment and quotes.
  return name.empty() ? address : name;
}

}  // namespace ql::print
