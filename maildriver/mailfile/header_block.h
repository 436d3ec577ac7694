#pragma once
// The header block of a stored mail: the message's prepared header lines regrouped so that the
// client finds the lines it shows at the end.
#include <string>
#include <string_view>

namespace ql::mail {

// Lines of a prepared header text (CR LF ended) in four groups, each in message order: other
// lines; MIME lines; "x-" lines; Subject, From, To, Date, Reply-To. A line without ":" stays
// with the line before it. Control characters inside a line become blanks.
std::string buildHeaderBlock(std::string_view preparedHeader);

// Replaces the first line named `name` (ignoring case) by `line` (without CR LF), or appends
// it when there is none.
void setHeaderLine(std::string& headerBlock, std::string_view name, std::string_view line);

}  // namespace ql::mail
