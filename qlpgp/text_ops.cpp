/*
 * Text transforms used around PGP processing, all working on CR LF line ends. splitText and
 * stripClearSigned look for armour marker lines in a lower-cased copy and cut the original at the
 * same offsets, which requires toLowerAnsi to keep every byte at its position. convertForPgp2
 * rewrites byte by byte, wrapLines works line by line, and the small helpers fix final line ends
 * and leading dots.
 */
#include "qlpgp/text_ops.h"

#include "base/text.h"

namespace ql::qlpgp {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The first `marker` (lower case) at or after `from` in `lower` standing on a line of its own:
// at the start or after CR LF, and followed by CR LF or the end of the text.
std::size_t findLine(const std::string& lower, std::string_view marker, std::size_t from) {
  // The search resumes at at + 1 so a marker found mid-line does not end it. A compare running
  // past the text's end compares fewer bytes and fails, so the marker must either end the text or
  // be followed by CR LF.
  for (std::size_t at = lower.find(marker, from); at != std::string::npos; at = lower.find(marker, at + 1)) {
    bool startOk = at == 0 || (at >= 2 && lower.compare(at - 2, 2, kCrLf) == 0);
    std::size_t end = at + marker.size();
    bool endOk = end == lower.size() || lower.compare(end, 2, kCrLf) == 0;
    if (startOk && endOk) return at;
  }
  return std::string::npos;
}

// The end of the line holding a marker that starts at `at`: past its CR LF, or the text's end.
std::size_t pastLine(const std::string& lower, std::size_t at, std::string_view marker) {
  std::size_t end = at + marker.size();
  // Adds 2 only when text follows the marker, and findLine has already confirmed that text starts
  // with CR LF.
  return end < lower.size() ? end + 2 : end;
}

struct Block {
  // npos is the largest size_t, so a block that was not found loses any comparison by start
  // position.
  std::size_t begin = std::string::npos;
  std::size_t end = std::string::npos;
};

Block findBlock(const std::string& lower, std::string_view beginMarker, std::string_view endMarker) {
  Block b;
  std::size_t begin = findLine(lower, beginMarker, 0);
  if (begin == std::string::npos) return b;
  // The end marker is searched only after the begin marker, so an end line above the begin line is
  // ignored.
  std::size_t end = findLine(lower, endMarker, begin + beginMarker.size());
  if (end == std::string::npos) return b;
  b.begin = begin;
  b.end = pastLine(lower, end, endMarker);
  return b;
}

}  // namespace

SplitText splitText(std::string_view text) {
  std::string lower = toLowerAnsi(text);
  Block sig = findBlock(lower, "-----begin pgp signed message-----", "-----end pgp signature-----");
  Block enc = findBlock(lower, "-----begin pgp message-----", "-----end pgp message-----");
  // The earlier start wins, and ties go to the signed block. For "a\r\n" followed by a signed and
  // then an encrypted block, sig.begin is 3 and enc.begin is larger; with neither found,
  // take.begin stays npos.
  Block take = sig.begin <= enc.begin ? sig : enc;
  SplitText s;
  // With no complete block, the whole text is the block and before and after stay empty.
  if (take.begin == std::string::npos) {
    s.block = std::string(text);
  } else {
    s.before = std::string(text.substr(0, take.begin));
    s.block = std::string(text.substr(take.begin, take.end - take.begin));
    s.after = std::string(text.substr(take.end));
  }
  // The block ends in CR LF even when the source text did not.
  s.block = withFinalCrLf(s.block);
  return s;
}

bool stripClearSigned(std::string_view text, std::string& result) {
  // Starting from the input means every false return leaves result unchanged.
  result = std::string(text);
  std::string lower = toLowerAnsi(text);
  constexpr std::string_view kBegin = "-----begin pgp signed message-----";
  constexpr std::string_view kSig = "-----begin pgp signature-----";
  constexpr std::string_view kEnd = "-----end pgp signature-----";
  std::size_t begin = findLine(lower, kBegin, 0);
  if (begin == std::string::npos) return false;
  // The signed text begins after the first empty line following the begin marker, which skips the
  // armour header lines.
  std::size_t empty = lower.find("\r\n\r\n", begin);
  if (empty == std::string::npos) return false;
  std::size_t signedStart = empty + 4;
  std::size_t sig = findLine(lower, kSig, signedStart);
  if (sig == std::string::npos) return false;
  std::size_t end = findLine(lower, kEnd, sig + kSig.size());
  if (end == std::string::npos) return false;
  // The body stops at the signature marker line and keeps the CR LF ending the last signed line.
  std::string body(text.substr(signedStart, sig - signedStart));
  std::string unescaped;
  std::size_t lineStart = 0;
  while (lineStart < body.size()) {
    std::size_t next = body.find(kCrLf, lineStart);
    std::size_t lineEnd = next == std::string::npos ? body.size() : next + 2;
    std::string_view line = std::string_view(body).substr(lineStart, lineEnd - lineStart);
    // Only "- " is removed, so "- -- " becomes "-- ", and a line starting with a dash but no blank
    // is kept as it is.
    if (line.substr(0, 2) == "- ") line.remove_prefix(2);
    unescaped += line;
    lineStart = lineEnd;
  }
  // Text before the begin marker and after the end marker's line is kept; the header lines and the
  // signature block are dropped.
  result = std::string(text.substr(0, begin)) + unescaped + std::string(text.substr(pastLine(lower, end, kEnd)));
  return true;
}

std::string convertForPgp2(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // ASCII passes through unchanged, so only high bytes can change the length.
    if (c < 128) { out += ch; continue; }
    switch (c) {
      case 128: out += "EUR"; break;
      case 228: out += "ae"; break;
      case 196: out += "Ae"; break;
      case 252: out += "ue"; break;
      case 220: out += "Ue"; break;
      case 246: out += "oe"; break;
      case 214: out += "Oe"; break;
      case 223: out += "ss"; break;
      // Unlisted bytes above 160 move down by 128, 233 becoming 105 for instance, and 129 to 160
      // become a blank.
      default: out += c > 160 ? static_cast<char>(c - 128) : ' ';
    }
  }
  return out;
}

std::string wrapLines(std::string_view text, int width) {
  // Width 0 or below turns wrapping off, and a text shorter than width is returned without
  // scanning.
  if (width <= 0 || text.size() < static_cast<std::size_t>(width)) return std::string(text);
  const std::size_t w = static_cast<std::size_t>(width);
  std::string out;
  std::size_t lineStart = 0;
  // The <= visits the empty last line after a trailing CR LF, and the loop ends through the break
  // once no CR LF is left.
  while (lineStart <= text.size()) {
    std::size_t next = text.find(kCrLf, lineStart);
    bool hasEnd = next != std::string_view::npos;
    std::string_view line = text.substr(lineStart, (hasEnd ? next : text.size()) - lineStart);
    while (line.size() > w) {
      // Looking at width + 1 characters lets a blank just past the width serve as the break: "aaaa
      // bbbb" at width 4 splits at index 4.
      std::size_t blank = line.substr(0, w + 1).find_last_of(' ');
      std::string_view piece, rest;
      // A blank at index 0 is not a break point, so such a line falls through to the hard cut.
      if (blank != std::string_view::npos && blank > 0) {
        piece = line.substr(0, blank);
        rest = line.substr(blank + 1);
        // Blanks are trimmed before the break in piece and after it in rest, so a piece made only
        // of blanks becomes an empty line.
        auto keep = piece.find_last_not_of(' ');
        piece = keep == std::string_view::npos ? std::string_view() : piece.substr(0, keep + 1);
        auto lead = rest.find_first_not_of(' ');
        rest = lead == std::string_view::npos ? std::string_view() : rest.substr(lead);
      } else {
        piece = line.substr(0, w);
        // A hard cut keeps exactly width characters, so "abcdefghij" at width 4 becomes abcd,
        // efgh, ij.
        rest = line.substr(w);
      }
      out += piece;
      out += kCrLf;
      line = rest;
    }
    out += line;
    // The final line gets no CR LF, so a text without a closing line end keeps that shape.
    if (!hasEnd) break;
    out += kCrLf;
    lineStart = next + 2;
  }
  return out;
}

std::string withFinalCrLf(std::string_view text) {
  std::string s(text);
  if (!endsWith(s, kCrLf)) s += kCrLf;
  return s;
}

std::string withEmptyLastLine(std::string_view text) {
  std::string s(text);
  while (!endsWith(s, "\r\n\r\n")) s += kCrLf;
  return s;
}

// Only dots that follow a CR LF are doubled, so a dot at the very start of the text stays single.
std::string doubleLeadingDots(std::string_view text) { return replaceAll(text, "\r\n.", "\r\n.."); }

}  // namespace ql::qlpgp
