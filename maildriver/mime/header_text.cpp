/*
 * Reads a message's header lines, prepares them (unfolded, tabs as blanks, encoded words decoded)
 * and looks up field values in the prepared text. readMessageHeader chains readRawHeader and
 * prepareHeaderText, and headerValue expects one field per CR LF line, as that chain gives.
 */
#include "maildriver/mime/header_text.h"

#include <fstream>

#include "base/text.h"
#include "maildriver/mime/encoded_words.h"
#include "maildriver/mime/line_reader.h"

namespace ql::mail {

std::optional<std::string> readRawHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return readRawHeader(in);
}

std::optional<std::string> readRawHeader(std::istream& in) {
  // Lines are read through the line reader so that one endless line costs no memory.
  LineReader reader(in, 64 * 1024);
  std::string out;
  Line line;
  // The cap is checked before each line, so the text can pass kMaxHeaderTextBytes by one kept
  // line.
  while (out.size() < kMaxHeaderTextBytes && reader.next(line)) {
    // The first empty line, CR LF or bare LF, ends the header and is not added.
    if (line.text.empty() && !line.cut) break;
    out += line.text;
    out += "\r\n";
  }
  if (reader.failed()) return std::nullopt;
  return out;
}

std::string unfoldHeader(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t from = 0;
  for (;;) {
    std::size_t end = raw.find("\r\n", from);
    if (end == std::string_view::npos) break;  // text behind the last CR LF is dropped
    std::string_view line = raw.substr(from, end - from);
    auto first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) out += line.substr(first);
    from = end + 2;
    // Example: "A: x\r\n\ty\r\n" gives "A: x y\r\n", because the tab-led line loses its leading
    // blanks and is joined with one blank.
    bool continued = from < raw.size() && (raw[from] == ' ' || raw[from] == '\t');
    out += continued ? " " : "\r\n";
  }
  return out;
}

std::string prepareHeaderText(std::string_view raw) {
  std::string text = unfoldHeader(raw);
  for (char& c : text)
    if (c == '\t') c = ' ';
  return decodeEncodedWords(text);
}

std::string headerValue(std::string_view headerText, std::string_view name) {
  std::string framed;
  framed.reserve(headerText.size() + 4);
  // The framing puts CR LF before the first line and after the last. A name then matches only at a
  // line start (so "X-Subject:" is not found for "subject"), and the CR LF ending the value is
  // always found.
  framed += "\r\n";
  framed += headerText;
  framed += "\r\n";
  std::string haystack = ql::toLowerAnsi(framed);
  std::string needle = "\r\n" + ql::toLowerAnsi(name) + ":";
  auto at = haystack.find(needle);
  if (at == std::string::npos) return {};
  std::size_t from = at + needle.size();
  std::size_t end = framed.find("\r\n", from);
  while (from < end && static_cast<unsigned char>(framed[from]) <= 32) ++from;
  return framed.substr(from, end - from);
}

std::optional<std::string> readMessageHeader(const std::string& path) {
  auto raw = readRawHeader(path);
  if (!raw) return std::nullopt;
  return prepareHeaderText(*raw);
}

}  // namespace ql::mail
