#pragma once
// Dates as Memora shows them, in code page 1252.
#include <string>
#include <string_view>

#include "base/timetext.h"

namespace ql::reminder {

// 0 "dd.mm.yyyy - hh:mm", 1 "DDD, dd. MMM. yyyy - hh:mm", 2 "DDDD, dd. MMMM yyyy - hh:mm";
// any other format as 0.
std::string displayDate(const LocalTime& t, int format);
// A stored "yyyymmddhhmmss"; empty for a text that is no date.
std::string displayDate(std::string_view text14, int format);
// The date of a yearly rule: "dd. MMMM - hh:mm".
std::string yearlyDate(const LocalTime& t);

// The status line's first pane: "(Keine Termine)", "1 Termin", "n Termine".
std::string countText(std::size_t active);

}  // namespace ql::reminder
