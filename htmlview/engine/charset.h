#pragma once
// The bytes of an HTML document decoded into UTF-8, the engine's one text encoding.
#include <string>
#include <string_view>

namespace ql::html {

enum class Charset { Windows1252, Windows1250, Iso8859_2, Iso8859_15, Utf8, Utf16LE, Utf16BE, Unknown };

// A charset label as mail headers and <meta> write it ("ISO-8859-1", "utf8", "latin2", ...).
// ISO-8859-1 and US-ASCII are read as code page 1252, as browsers do: mail writers label 1252
// texts so.
Charset charsetOfLabel(std::string_view label);

// The charset a <meta charset> or <meta http-equiv="Content-Type" content="...; charset=...">
// in the first 4096 bytes declares, Unknown when none.
Charset metaCharset(std::string_view bytes);

// Decodes a document: a byte-order mark wins, then the charset the mail part declares
// (`declaredLabel`, may be empty), then the <meta> declaration; without any, text that is
// well-formed UTF-8 with non-ASCII characters is UTF-8, anything else code page 1252.
// Malformed UTF-8 becomes U+FFFD; NUL characters become U+FFFD too.
std::string decodeDocument(std::string_view bytes, std::string_view declaredLabel = {});

// Decodes text known to be in `charset` (Unknown is read as 1252).
std::string decodeAs(std::string_view bytes, Charset charset);

// Appends code point `cp` as UTF-8 (surrogates and values beyond U+10FFFF as U+FFFD).
void appendUtf8(std::string& out, char32_t cp);

// The code point at `pos` of UTF-8 text, advancing `pos`; U+FFFD for a malformed sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace ql::html
