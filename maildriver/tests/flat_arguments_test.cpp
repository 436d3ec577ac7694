/*
 * Checks the flat-argument layer. Hex texts, two digits per byte, become an ImportRequest; the
 * first line of the reserved text yields the keep-date flag; and a result text is copied into a
 * caller's fixed-size buffer.
 */
#include "maildriver/flat_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace ql::mail {
namespace {

TEST(FlatArguments, HexTextsBecomeTheRequest) {
  // E4FF shows that bytes above 127 pass through unchanged.
  HexImportArguments args{"433A5C6D61696C2E656D6C", "", "433a5c696e5c", "41", "5", "E4FF", 2, "", "310D0A30"};
  ImportRequest r = importRequestFromHex(args);
  EXPECT_EQ(r.sourceFile, "C:\\mail.eml");
  EXPECT_EQ(r.dirUser, "");
  EXPECT_EQ(r.dirDest, "C:\\in\\");  // lower-case digits too
  EXPECT_EQ(r.dirAttach, "A");
  EXPECT_EQ(r.dirTemp, "");          // a lone digit is no character
  EXPECT_EQ(r.account, "\xe4\xff");
  EXPECT_EQ(r.addState, 2);
  EXPECT_EQ(r.reserved, "1\r\n0");
}

TEST(FlatArguments, KeepDateFlagFromTheFirstLine) {
  // Only the first line counts, and it is read as an integer. Leading spaces and a sign are
  // allowed and any nonzero value is true; a leading non-digit, all zeros or an empty text give
  // false.
  const std::pair<const char*, bool> cases[] = {{"", false}, {"0", false}, {"1", true},   {" 007", true},
                                                {"0\r\n1", false}, {"-3", true}, {"x1", false}, {"00", false}};
  for (const auto& [reserved, expected] : cases) EXPECT_EQ(keepDateFlag(reserved), expected) << reserved;
}

TEST(FlatArguments, ResultTextIsAlwaysTerminatedInsideTheBuffer) {
  constexpr std::size_t kCapacity = 1024;
  // Lengths around the capacity: at most capacity - 1 characters are kept, a NUL follows, and the
  // rest of the buffer is filled with spaces.
  for (std::size_t length : {0u, 5u, 1022u, 1023u, 1024u, 3000u}) {
    std::string buffer(kCapacity, 'x');
    const std::string text(length, 'a');
    fillResultText(buffer.data(), kCapacity, text);
    const std::size_t kept = std::min(length, kCapacity - 1);
    EXPECT_EQ(buffer.substr(0, kept), text.substr(0, kept)) << length;
    EXPECT_EQ(buffer[kept], '\0') << length;
    EXPECT_EQ(buffer.find_first_not_of(' ', kept + 1), std::string::npos) << length;
  }
  char none = 'x';
  // A zero capacity writes nothing, not even the NUL.
  fillResultText(&none, 0, "text");
  EXPECT_EQ(none, 'x');
}

}  // namespace
}  // namespace ql::mail
