/*
 * Reads and writes the Qlgaf start argument. parseGafArguments trims the text, drops one pair of
 * enclosing quotes, splits it at semicolons and takes the fields by position. gafArguments builds
 * the same form inside quotes, so its text parses back to the same fields as long as the path
 * holds no semicolon.
 */
#include "attach/gaf_start_contract.h"

#include "base/text.h"

namespace ql::attach {

std::optional<GafStart> parseGafArguments(std::string_view args) {
  std::string text = trim(args);
  // A starter may quote the whole argument; the fields never begin or end with a quote.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  auto fields = split(text, ';');
  if (fields.empty() || trim(fields[0]) != kGafWord) return std::nullopt;
  GafStart s;
  // Missing fields keep their defaults: "QLGAF;123" has two fields, so ownerWindow stays 0 and
  // exchangeFile stays empty.
  if (fields.size() > 1) s.disableWindow = leadingInt(fields[1]);
  if (fields.size() > 2) s.ownerWindow = leadingInt(fields[2]);
  if (fields.size() > 3) s.exchangeFile = trim(fields[3]);
  return s;
}

std::string gafArguments(const GafStart& start) {
  std::string out = "\"";
  out += kGafWord;
  for (const std::string& field :
       {std::to_string(start.disableWindow), std::to_string(start.ownerWindow), start.exchangeFile}) {
    out += ';';
    out += field;
  }
  out += '"';
  return out;
}

}  // namespace ql::attach
