#pragma once
// A forgiving HTML parser for mail bodies: tokenizer and tree builder in one pass. Unclosed and
// stray tags, missing <p>, <li>, <td>, <tr> and <tbody> ends and beginnings, content between
// table rows, comments, <!DOCTYPE> and processing instructions are taken as browsers take them,
// in a simplified form; scripts are kept as text no one runs.
#include <cstddef>
#include <string_view>

#include "htmlview/engine/dom.h"

namespace ql::html {

struct ParseLimits {
  std::size_t maxDepth = 200;       // open elements; deeper tags are dropped, their text kept
  std::size_t maxNodes = 300000;    // elements and texts; beyond, only text is added
  std::size_t maxAttributes = 64;   // per tag
};

// Parses UTF-8 text (see decodeDocument for the bytes of a mail part).
Document parseHtml(std::string_view utf8, const ParseLimits& limits = {});

// Decodes the bytes by their charset (declared by the mail part, or by <meta>) and parses them.
Document parseHtmlBytes(std::string_view bytes, std::string_view declaredCharset = {},
                        const ParseLimits& limits = {});

// Appends the text with its character references decoded (`inAttribute`: as in an attribute
// value, where "&copy=" in a web address stays as it stands).
void appendDecoded(std::string& out, std::string_view text, bool inAttribute);

}  // namespace ql::html
