/*
 * Tests the two counters that keep HTML nesting on the page. ListIndent adds 500 per open list,
 * capped at a third of the width it is given. ScriptLevels shrinks and shifts SUP and SUB text for
 * only the first three levels, still counts deeper ones, and ignores closings that do not match
 * the innermost opening.
 */
#include "print/html_bounds.h"

#include <gtest/gtest.h>

namespace ql::print {
namespace {

TEST(HtmlBounds, ListIndentStaysWithinAThirdOfTheWidth) {
  struct Case {
    int depth, width, indent;
  } cases[] = {{0, 9000, 0}, {1, 9000, 500}, {6, 9000, 3000}, {7, 9000, 3000}, {1000, 9000, 3000}, {2, 600, 200}, {3, 0, 0}};
  for (const auto& c : cases) {
    ListIndent l;
    for (int i = 0; i < c.depth; ++i) l.open();
    EXPECT_EQ(l.indent(c.width), c.indent) << c.depth << " " << c.width;
  }
}

TEST(HtmlBounds, ListClosingsUnwindAndNeverGoBelowZero) {
  ListIndent l;
  for (int i = 0; i < 50; ++i) l.open();
  for (int i = 0; i < 49; ++i) l.close();
  // 50 opens and 49 closes leave depth 1, so the indent is one step: 500.
  EXPECT_EQ(l.indent(9000), 500);
  for (int i = 0; i < 5; ++i) l.close();  // more closings than openings
  // The extra closings stop at zero, so the single open that follows gives the first step again.
  EXPECT_EQ(l.depth(), 0);
  l.open();
  EXPECT_EQ(l.indent(9000), 500);
}

TEST(HtmlBounds, SubAndSupShrinkAndShiftOnlyAFewLevels) {
  ScriptLevels s(10);
  s.open(ScriptLevels::Sup);
  // Each level divides the size by 1.8. The first SUP at size 10 shifts by -150, which is 15 per
  // point.
  EXPECT_DOUBLE_EQ(s.size(), 10 / 1.8);
  EXPECT_EQ(s.offset(), -150);
  s.open(ScriptLevels::Sub);
  EXPECT_DOUBLE_EQ(s.size(), 10 / 1.8 / 1.8);
  EXPECT_EQ(s.offset(), -150 + 27);
  double smallest = 0;
  int deepest = 0;
  // 200 more SUPs change size and offset only up to the third level. Every deeper level keeps the
  // third level's values.
  for (int i = 0; i < 200; ++i) {
    s.open(ScriptLevels::Sup);
    smallest = s.size();
    deepest = s.offset();
  }
  EXPECT_DOUBLE_EQ(smallest, 10 / 1.8 / 1.8 / 1.8);
  EXPECT_EQ(deepest, -150 + 27 - 46);  // the third level shifts by 3.09 x 15
  // Closing the 200 extra SUPs only goes back to the second level, so levels past the third were
  // still counted.
  for (int i = 0; i < 200; ++i) s.close(ScriptLevels::Sup);
  EXPECT_DOUBLE_EQ(s.size(), 10 / 1.8 / 1.8);
  s.close(ScriptLevels::Sup);  // does not match the open SUB
  EXPECT_EQ(s.offset(), -150 + 27);
  s.close(ScriptLevels::Sub);
  s.close(ScriptLevels::Sup);
  EXPECT_DOUBLE_EQ(s.size(), 10);
  EXPECT_EQ(s.offset(), 0);
  s.close(ScriptLevels::Sub);  // a closing without its opening
  EXPECT_DOUBLE_EQ(s.size(), 10);
  EXPECT_EQ(s.offset(), 0);
}

TEST(HtmlBounds, AbsurdFontSizesShiftByABoundedAmount) {
  struct Case {
    double size;
    int supShift;
  } cases[] = {{1e12, -150000}, {1088888888, -150000}, {-5, 0}, {12, -180}};
  for (const auto& c : cases) {
    ScriptLevels s(c.size);
    s.open(ScriptLevels::Sup);
    EXPECT_EQ(s.offset(), c.supShift) << c.size;
    s.close(ScriptLevels::Sup);
    EXPECT_EQ(s.offset(), 0) << c.size;
  }
}

}  // namespace
}  // namespace ql::print
