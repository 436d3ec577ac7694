#pragma once
// RFC 2047 encoded words ("=?charset?Q?text?=", "=?charset?B?text?=") in header texts. The
// decoded bytes are taken as ANSI characters as they are; the charset is not used.
#include <string>
#include <string_view>

namespace ql::mail {

// True when the text holds "=?", later "?", one character, "?", and later "?=".
bool looksEncoded(std::string_view text);

// The encoded words of one header value decoded; blanks between two encoded words vanish,
// all other text stays. An encoded word that does not decode stays as it is.
std::string decodeEncodedWordsInValue(std::string_view value);

// A header text (lines ending in CR LF) rewritten line by line as "name: value" with its
// encoded words decoded; kept byte for byte when it holds no encoded word at all.
std::string decodeEncodedWords(std::string_view headerText);

}  // namespace ql::mail
