/*
 * Tests tempFileName, which picks a free "prnNNNN~.tmp" name in a directory from a random draw and
 * an existence check. Also tests the command line built for the HTML-to-text viewer.
 */
#include "print/html_text.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ql::print {
namespace {

// Replays a fixed list of draws and starts over at its end, so the numbers tempFileName tries are
// known in advance.
class Scripted : public RandomSource {
 public:
  explicit Scripted(std::vector<double> values) : values_(std::move(values)) {}
  // The modulo makes a one-value list repeat forever. An empty list would divide by zero here.
  double uniform() override { return values_[next_++ % values_.size()]; }

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

TEST(HtmlText, TemporaryNamesAreFourDigitsAndFree) {
  struct Case {
    const char* name;
    std::vector<double> draws;
    std::set<std::string> taken;
    std::string chosen;
  } cases[] = {
      {"lowest", {0.0}, {}, "T\\prn0001~.tmp"},
      {"highest", {0.99999999}, {}, "T\\prn9999~.tmp"},
      {"middle", {0.5}, {}, "T\\prn5000~.tmp"},
      {"taken names are drawn again", {0.0, 0.0, 0.0042}, {"T\\prn0001~.tmp"}, "T\\prn0042~.tmp"},
  };
  // The draw sets the four-digit number: 0.0 gives 0001, 0.5 gives 5000 and 0.99999999 gives 9999.
  // When a name is taken, a new draw is made; in the last case two draws of 0.0 hit the taken 0001
  // before 0.0042 gives 0042.
  for (const auto& c : cases) {
    Scripted random(c.draws);
    auto exists = [&](const std::string& n) { return c.taken.count(n) > 0; };
    EXPECT_EQ(tempFileName("T\\", random, exists), c.chosen) << c.name;
  }
}

// The draw is stuck on 0.25, yet the search still reaches other numbers. It finds the only free
// one, 7777, after asking about more than 9999 names. When every name is taken it returns an empty
// string.
TEST(HtmlText, EveryNumberTakenEndsTheSearch) {
  Scripted random({0.25});
  int asked = 0;
  auto all = [&](const std::string& n) {
    ++asked;
    return n != "T\\prn7777~.tmp";
  };
  EXPECT_EQ(tempFileName("T\\", random, all), "T\\prn7777~.tmp") << "the last free number is still found";
  Scripted again({0.25});
  EXPECT_EQ(tempFileName("T\\", again, [](const std::string&) { return true; }), "");
  EXPECT_GT(asked, 9999);
}

// The viewer runs from the program directory with HTML2TEXT and the two temporary files, each
// field ended by ';'.
TEST(HtmlText, ViewerCommandLine) {
  EXPECT_EQ(html2TextCommandLine("C:\\Quillo\\", "C:\\Quillo\\TEMP\\prn0001~.tmp", "C:\\Quillo\\TEMP\\prn0002~.tmp"),
            "C:\\Quillo\\ql4html.exe HTML2TEXT;C:\\Quillo\\TEMP\\prn0001~.tmp;C:\\Quillo\\TEMP\\prn0002~.tmp;");
}

}  // namespace
}  // namespace ql::print
