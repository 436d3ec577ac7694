#pragma once
// Text steps of the clipboard and file actions: finding the PGP block, stripping a clear-signed
// block's armour, the PGP 2 conversion and the line wrapping. Texts are ANSI with CR LF lines.
#include <string>
#include <string_view>

namespace ql::qlpgp {

struct SplitText {
  std::string before;
  std::string block;  // ends with CR LF
  std::string after;
};

// The earlier of the clear-signed block and the encrypted block, with the text around it; the
// whole text as the block when there is neither.
SplitText splitText(std::string_view text);

// The clear-signed block without its armour: the signed text with its dash escapes undone, and
// the text before and after. Unchanged (and false) when a marker is missing.
bool stripClearSigned(std::string_view text, std::string& result);

// ANSI text for PGP 2 (7-bit): umlauts spelled out, "EUR" for the euro sign.
std::string convertForPgp2(std::string_view text);

// Lines longer than `width` broken at the last blank that fits, else hard at `width`.
std::string wrapLines(std::string_view text, int width);

// CR LF appended when the text does not end with one.
std::string withFinalCrLf(std::string_view text);
// CR LF appended until the text ends with an empty line (CR LF CR LF).
std::string withEmptyLastLine(std::string_view text);
// A second "." after every CR LF followed by "." (as the send queue stores mail text).
std::string doubleLeadingDots(std::string_view text);

}  // namespace ql::qlpgp
