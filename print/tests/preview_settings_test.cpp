/*
 * Checks the preview window's pure helpers without opening a window: the line-spacing list and its
 * index mapping, captions and mail counters, the key filter of the copies box, conversions between
 * point sizes and pixel heights at a given dpi, the bold threshold, the stored headline pattern,
 * and reading and writing the stored window position. Each test walks a table of cases and
 * compares exact results, so the tables state the accepted ranges and the fallbacks.
 */
#include "print/preview_settings.h"

#include <gtest/gtest.h>

namespace ql::print {
namespace {

// Only 50, 100, 150 and 200 map to indices 0 to 3. Every other percent, including 0, negative
// values and 250, falls back to index 1, which is the 100 entry. The loop also goes from index to
// percent and back to index, and checks that the shown text is the same.
TEST(PreviewSettings, LineSpaceListShowsStoredValuesAndOthersAsSingle) {
  struct Case {
    int percent, index;
  } cases[] = {{50, 0}, {100, 1}, {150, 2}, {200, 3}, {75, 1}, {0, 1}, {-50, 1}, {250, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(lineSpaceIndex(c.percent), c.index) << c.percent;
    EXPECT_EQ(lineSpaceTexts()[static_cast<std::size_t>(c.index)], lineSpaceTexts()[static_cast<std::size_t>(lineSpaceIndex(lineSpaceOfIndex(c.index)))]);
  }
  const int back[] = {50, 100, 150, 200};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lineSpaceOfIndex(i), back[i]);
  EXPECT_EQ(lineSpaceTexts()[2], "1.5-Zeilig");
}

TEST(PreviewSettings, CaptionAndDocumentNameByMode) {
  EXPECT_EQ(previewCaption(PreviewMode::EditProfile, "Standard"), " Druckprofil bearbeiten [Standard]");
  EXPECT_EQ(previewCaption(PreviewMode::Preview, "Brief"), " Vorschau [Brief]");
  // The document name counts from 1 and gives the total, in the form "Mail current von total".
  EXPECT_EQ(previewDocumentName(1, 1), "Mail 1 von 1");
  EXPECT_EQ(previewDocumentName(2, 3), "Mail 2 von 3");
  // A single mail gives an empty navigation text. With more than one mail, the counter ends in a
  // tab.
  EXPECT_EQ(navigationText(1, 1), "");
  EXPECT_EQ(navigationText(3, 12), "Mail 3 von 12\t");
}

// The filter is given the key, the current text length and whether text is selected. At length 2 a
// digit is refused unless a selection would be replaced, while backspace still passes. Letters,
// signs, spaces and dots are refused at any length.
TEST(PreviewSettings, CopiesBoxTakesTwoDigitsAndBackspace) {
  struct Case {
    char key;
    std::size_t length;
    bool selection, accepted;
  } cases[] = {
      {'1', 0, false, true},  {'9', 1, false, true}, {'0', 2, false, false}, {'5', 2, true, true},
      {'\b', 2, false, true}, {'a', 0, false, false}, {'-', 0, false, false}, {' ', 1, false, false},
      {'+', 1, false, false}, {'.', 1, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(copiesKeyAccepted(c.key, c.length, c.selection), c.accepted) << int(c.key) << " " << c.length;
  EXPECT_EQ(copiesFromText("12"), 12);
  // An empty box reads as 0 copies.
  EXPECT_EQ(copiesFromText(""), 0);
}

// Heights are negative pixel heights of size × dpi / 72. For example, 9 pt at 96 dpi is 9·96/72 =
// 12, stored as -12, and 8.5 pt at 144 dpi is 17. Reading back accepts either sign.
TEST(PreviewSettings, FontDialogUnitsBothWays) {
  struct Case {
    double size;
    int dpi, height;
  } cases[] = {{9, 96, -12}, {15, 96, -20}, {12, 96, -16}, {9, 120, -15}, {72, 72, -72}, {8.5, 144, -17}, {7.5, 96, -10}};
  for (const auto& c : cases) {
    EXPECT_EQ(fontHeightForSize(c.size, c.dpi), c.height) << c.size << "@" << c.dpi;
    EXPECT_DOUBLE_EQ(fontSizeForHeight(c.height, c.dpi), c.size) << c.height << "@" << c.dpi;
    EXPECT_DOUBLE_EQ(fontSizeForHeight(-c.height, c.dpi), c.size) << "positive height";
  }
  // A dpi of 0 gives a size of 0.
  EXPECT_EQ(fontSizeForHeight(-12, 0), 0);
  // sizes a pixel height cannot hold exactly come back near, not equal
  EXPECT_EQ(fontHeightForSize(10, 96), -13);
  EXPECT_DOUBLE_EQ(fontSizeForHeight(-13, 96), 9.75);
  EXPECT_DOUBLE_EQ(fontSizeForHeight(-15, 96), 11.25);
  // When the dialog also reports tenths of a point, these win over the pixel height. So -15 with
  // 110 tenths gives 11, but -15 with 0 tenths falls back to 15·72/96 = 11.25.
  struct Dialog {
    int height, tenths, dpi;
    double size;
  } answers[] = {{-15, 110, 96, 11}, {-15, 0, 96, 11.25}, {-12, 90, 96, 9}, {-16, 0, 96, 12}, {-11, 85, 96, 8.5}};
  for (const auto& a : answers) EXPECT_DOUBLE_EQ(fontSizeFromDialog(a.height, a.tenths, a.dpi), a.size) << a.height << "/" << a.tenths;
  // Bold starts at weight 500. Writing back uses 700 for bold and 300, not 400, for regular.
  struct Weight {
    int weight;
    bool bold;
  } weights[] = {{100, false}, {300, false}, {400, false}, {499, false}, {500, true}, {700, true}, {900, true}};
  for (const auto& w : weights) EXPECT_EQ(boldForWeight(w.weight), w.bold) << w.weight;
  EXPECT_EQ(fontWeightFor(true), 700);
  EXPECT_EQ(fontWeightFor(false), 300);
}

// With the free option the text is stored trimmed, and text made only of blanks stores nothing.
// With the standard option the text is dropped whatever it holds.
TEST(PreviewSettings, HeadlineDialogStoresTrimmedFreeTextOrNothing) {
  EXPECT_EQ(patternChosen(true, "  <$Subject> ~ <$Page>  "), "<$Subject> ~ <$Page>");
  EXPECT_EQ(patternChosen(false, "<$Subject>"), "");
  EXPECT_EQ(patternChosen(true, "   "), "");
}

// Only states 0 and 2 are read. The text must hold exactly five comma-separated integers, with
// blanks allowed around them. A width of 0 or an empty field rejects the whole text, while
// negative coordinates are kept.
TEST(PreviewSettings, WindowPosReadByState) {
  struct Case {
    const char* text;
    std::optional<WindowPlacement> placement;
  } cases[] = {
      {"0,10,20,640,480", WindowPlacement{0, 10, 20, 640, 480}},
      {"2,10,20,640,480", WindowPlacement{2, 10, 20, 640, 480}},
      {" 0, -8, 5 ,800,600", WindowPlacement{0, -8, 5, 800, 600}},
      {"1,10,20,640,480", std::nullopt},
      {"3,10,20,640,480", std::nullopt},
      {"0,10,20,640", std::nullopt},
      {"0,10,20,640,480,1", std::nullopt},
      {"0,a,20,640,480", std::nullopt},
      {"0,10,20,0,480", std::nullopt},
      {"0,10,20,,480", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseWindowPos(c.text), c.placement) << c.text;
}

// State 1 formats to an empty text, so a minimised window stores nothing. A formatted text parses
// back to the same placement.
TEST(PreviewSettings, WindowPosWrittenUnlessMinimised) {
  EXPECT_EQ(formatWindowPos(0, 10, 20, 640, 480), "0,10,20,640,480");
  EXPECT_EQ(formatWindowPos(2, -4, -4, 1032, 776), "2,-4,-4,1032,776");
  EXPECT_EQ(formatWindowPos(1, 10, 20, 640, 480), "");
  EXPECT_EQ(parseWindowPos(formatWindowPos(0, 3, 4, 500, 400)), (WindowPlacement{0, 3, 4, 500, 400}));
}

}  // namespace
}  // namespace ql::print
