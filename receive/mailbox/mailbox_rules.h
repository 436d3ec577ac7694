#pragma once
// The mailbox manager's rules for what its list and viewers show, free of any window: the texts
// of the columns, the date read from a "Date" value, the proposed file name of "save as", the
// header as rich text and the answer of TOP split into header and body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/timetext.h"

namespace ql::receive::mailbox {

inline constexpr std::string_view kUnknown = "(Konnte nicht ermittelt werden)";

// "?" for a missing or empty size, "1 KB" below 1024 bytes, else the kilobytes (rounded down)
// with `thousands` between groups of three digits; padded with blanks in front to 9 characters.
std::string sizeText(std::int64_t bytes, std::string_view thousands);

// The server number right-aligned in 3 characters; larger numbers stand as they are.
std::string numberText(long number);

// The date and time a "Date" value names, when they make a real date; the time zone is not
// applied. A month counts only as a word of its own, so names like "Janet" are not months.
// Two-digit years below 80 are 20xx, others 19xx; one-digit years 200x.
std::optional<LocalTime> parseMailDate(std::string_view value);

// "subject - sender" made fit for a file name.
std::string proposedSaveName(std::string_view subject, std::string_view from);

// The header lines with a ":" as RTF, each name in bold; the server's text is escaped, so that
// it shows as written and never changes the formatting.
std::string headerRtf(std::string_view header);
// Text escaped for RTF: "\", "{", "}" with a backslash, characters above 127 as \'hh.
std::string rtfEscaped(std::string_view text);

// The answer of "TOP n lines" split at its first empty line; line ends made CR LF.
struct TopAnswer {
  std::string header;  // unfolded and decoded
  std::string body;    // trailing CR LF pairs removed
  int lines = 0;       // CR LF count of the body plus 1; 0 for an empty body
};
TopAnswer splitTopAnswer(std::string_view raw);

// The first lines as a reader wants them: a single text part in quoted-printable is decoded,
// UTF-8 turned into the ANSI code page; anything else is shown as the server sent it.
std::string readableFirstLines(std::string_view header, std::string_view body);

// The caption of a line entry of the "first lines" menus: "&20 Zeilen".
std::string lineEntryCaption(int lines);
// The count typed into "&Frei...": 1 to 999, else nothing.
std::optional<int> lineCountOf(std::string_view typed);

}  // namespace ql::receive::mailbox
