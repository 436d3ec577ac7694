/*
 * Checks the Recipients list in three roles: parsing tab-separated name/address pairs, looking
 * names up by address and joining the addresses, and reading fixed-size records from a file.
 * Records are assembled by hand from the layout constants, so the test decides exactly which bytes
 * sit in each field.
 */
#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "qlpgp/plugin_texts.h"
#include "qlpgp/recipients.h"

namespace ql::qlpgp {
namespace {

// Builds one blank-padded record of kRecipientRecordSize with fixed bytes at the start and at
// offset 26. Name and address must fit their widths, and since the fields stay blank-padded, the
// expectations below show that the reader trims trailing blanks.
std::string record(const std::string& user, const std::string& address) {
  std::string r(kRecipientRecordSize, ' ');
  r.replace(0, 2, std::string("\x01\x00", 2));
  r.replace(26, 16, "0123456789abcdef");
  r.replace(kRecipientUserOffset, user.size(), user);
  r.replace(kRecipientAddressOffset, address.size(), address);
  return r;
}

// A pair is skipped when either of its fields is empty, and a trailing name without an address is
// dropped.
TEST(Recipients, ParsePairsSkippingThoseWithAnEmptyField) {
  struct Row {
    const char* text;
    std::vector<std::pair<std::string, std::string>> want;
  } rows[] = {
      {"Bob\tbob@x.de\tAl\tal@x.de", {{"Bob", "bob@x.de"}, {"Al", "al@x.de"}}},
      {"\tnoname@x.de\tAl\tal@x.de", {{"Al", "al@x.de"}}},
      {"Bob\t\tAl\tal@x.de\tOdd", {{"Al", "al@x.de"}}},
      {"", {}},
  };
  for (const Row& r : rows) {
    Recipients list;
    list.listParse(r.text);
    ASSERT_EQ(list.count(), r.want.size()) << r.text;
    for (std::size_t i = 0; i < list.count(); ++i) {
      EXPECT_EQ(list.user(i), r.want[i].first);
      EXPECT_EQ(list.mail(i), r.want[i].second);
    }
  }
}

TEST(Recipients, FindUserListAndCase) {
  Recipients list;
  list.listParse("Bob\tbob@x.de\tZweiter Bob\tBOB@x.de\tAl\tal@x.de");
  // Addresses match ignoring case and the first matching entry wins, so the second entry, whose
  // address differs only in case, is never returned.
  EXPECT_EQ(list.findUser("Bob@X.de"), "Bob");
  EXPECT_EQ(list.findUser("al@x.de"), "Al");
  EXPECT_EQ(list.findUser("nobody@x.de"), "");
  // Only the addresses are joined, each followed by CR LF, with their case and duplicates kept.
  EXPECT_EQ(list.list(), "bob@x.de\r\nBOB@x.de\r\nal@x.de\r\n");
}

TEST(Recipients, ReadWholeRecordsOfTheFile) {
  testing::TempDir dir;
  std::string max(kRecipientAddressWidth, 'a');
  // Full-width fields show that no byte is lost at the field edges, and the trailing partial
  // record is neither read nor reported.
  std::string bytes = record("Bob Beispiel", "bob@example.com") + record("", "anon@example.com") +
                      record(std::string(kRecipientUserWidth, 'U'), max) + "a partial record";
  Recipients list;
  std::string error;
  ASSERT_TRUE(list.listRead(dir.write("r.rcp", bytes), error)) << error;
  ASSERT_EQ(list.count(), 3u);
  EXPECT_EQ(list.user(0), "Bob Beispiel");
  EXPECT_EQ(list.mail(0), "bob@example.com");
  // An all-blank name reads back empty and its entry is still kept, unlike listParse, which drops
  // a pair with an empty field.
  EXPECT_EQ(list.user(1), "");
  EXPECT_EQ(list.mail(1), "anon@example.com");
  EXPECT_EQ(list.user(2), std::string(kRecipientUserWidth, 'U'));
  EXPECT_EQ(list.mail(2), max);
}

// An error is the path, a comma and a blank, then a reason: text 5 for a missing file, and some
// non-empty reason when the path is a directory.
TEST(Recipients, UnreadableFileNamesThePathAndReason) {
  testing::TempDir dir;
  Recipients list;
  std::string error;
  EXPECT_FALSE(list.listRead(dir.file("missing.rcp"), error));
  EXPECT_EQ(error, dir.file("missing.rcp") + ", " + pluginText(5));
  EXPECT_FALSE(list.listRead(dir.dir(), error));
  EXPECT_EQ(error.rfind(dir.dir() + ", ", 0), 0u);
  EXPECT_GT(error.size(), dir.dir().size() + 2);
  Recipients empty;
  // An empty file counts as a successful read with no entries.
  ASSERT_TRUE(empty.listRead(dir.write("empty.rcp", ""), error));
  EXPECT_EQ(empty.count(), 0u);
}

}  // namespace
}  // namespace ql::qlpgp
