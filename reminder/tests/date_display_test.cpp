/*
 * Checks how a stored 14-digit time is shown in each date format, and the texts for the yearly
 * date and the appointment count.
 */
#include "reminder/date_display.h"

#include <gtest/gtest.h>

namespace ql::reminder {
namespace {

// Formats other than 0 to 2 fall back to format 0, and a 13-digit text shows as empty; seconds
// never appear.
TEST(DateDisplay, TheThreeFormatsAndAnyOther) {
  const struct {
    const char* stored;
    int format;
    const char* shown;  // code page 1252
  } cases[] = {
      {"20261214083005", 0, "14.12.2026 - 08:30"},
      {"20261214083005", 1, "Mo, 14. Dez. 2026 - 08:30"},
      {"20261214083005", 2, "Montag, 14. Dezember 2026 - 08:30"},
      {"20260301000000", 1, "So, 01. Mrz. 2026 - 00:00"},
      {"20260304235900", 2, "Mittwoch, 04. M\xe4rz 2026 - 23:59"},
      {"20280229120000", 2, "Dienstag, 29. Februar 2028 - 12:00"},
      {"20261214083005", 7, "14.12.2026 - 08:30"},
      {"20261214083005", -1, "14.12.2026 - 08:30"},
      {"2026121408300", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(displayDate(c.stored, c.format), c.shown) << c.stored << " " << c.format;
}

// Zero, one and more appointments each get their own count text.
TEST(DateDisplay, YearlyDateAndStatusCount) {
  EXPECT_EQ(yearlyDate({2026, 3, 5, 7, 45, 0}), "05. M\xe4rz - 07:45");
  EXPECT_EQ(countText(0), "(Keine Termine)");
  EXPECT_EQ(countText(1), "1 Termin");
  EXPECT_EQ(countText(12), "12 Termine");
}

}  // namespace
}  // namespace ql::reminder
