/*
 * Tests the fixed-size user record. makeUserRecord writes each text field blank-padded to its
 * width and scrambled on its own from the start of the key, and stores rights and the
 * password-check flag as little-endian 16-bit numbers. parseUserList reads back only whole
 * records, with the key the caller gives, and drops only trailing blanks.
 */
#include "classes/user_list.h"

#include <gtest/gtest.h>

#include "base/scrambler.h"

namespace {

using ql::classes::kUserRecordSize;
using ql::classes::UserRecord;

UserRecord sample() {
  UserRecord r;
  r.userRights = -3;
  r.noPasswordCheck = 1;
  r.userName = "Anna M\xfcller";  // code page 1252
  r.login = "anna";
  r.password = "geheim 1";
  r.userDir = "..\\Users\\Anna\\";
  return r;
}

TEST(UserList, EachFieldIsScrambledOnItsOwnWithTheKeyRestarting) {
  const std::string key(ql::kDefaultScramblerKey);
  const std::string bytes = ql::classes::makeUserRecord(sample(), key);
  ASSERT_EQ(bytes.size(), kUserRecordSize);
  // independently of the reader: each field is the scrambled, blank-padded text at its offset
  auto field = [&](std::string text, std::size_t width) {
    // Builds the expected bytes without using the reader: pad the text to the field width, then
    // scramble it starting again at the beginning of the key.
    text.resize(width, ' ');
    return ql::scramble(text, key);
  };
  // Fields lie at offsets 22, 86, 102 and 118 with widths 64, 16, 16 and 128, so a record is at
  // least 246 bytes long.
  EXPECT_EQ(bytes.substr(22, 64), field("Anna M\xfcller", 64));
  EXPECT_EQ(bytes.substr(86, 16), field("anna", 16));
  EXPECT_EQ(bytes.substr(102, 16), field("geheim 1", 16));
  EXPECT_EQ(bytes.substr(118, 128), field("..\\Users\\Anna\\", 128));
  // rights and the password-check flag are plain little-endian 16-bit numbers
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xFD);
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xFF);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 0);
}

TEST(UserList, ReadsWholeRecordsAndDropsTrailingBlanksOnly) {
  const std::string key(ql::kDefaultScramblerKey);
  UserRecord second;
  second.login = "bob";
  second.userDir = "C:\\Bob\\";
  second.userRights = 300;
  std::string file = ql::classes::makeUserRecord(sample(), key) + ql::classes::makeUserRecord(second, key);
  file += std::string(100, 'x');  // a partial record at the end is not a user
  auto users = ql::classes::parseUserList(file, key);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].userName, "Anna M\xfcller");
  EXPECT_EQ(users[0].login, "anna");
  EXPECT_EQ(users[0].password, "geheim 1");  // the inner blank stays
  EXPECT_EQ(users[0].userDir, "..\\Users\\Anna\\");
  EXPECT_EQ(users[0].userRights, -3);
  EXPECT_EQ(users[0].noPasswordCheck, 1);
  EXPECT_EQ(users[1].login, "bob");
  EXPECT_EQ(users[1].password, "");
  EXPECT_EQ(users[1].userRights, 300);
  // A record one byte short yields no users at all.
  EXPECT_TRUE(ql::classes::parseUserList(file.substr(0, kUserRecordSize - 1), key).empty());
}

TEST(UserList, TheKeyComesFromTheCaller) {
  const std::string file = ql::classes::makeUserRecord(sample(), "andererSchluessel");
  EXPECT_EQ(ql::classes::parseUserList(file, "andererSchluessel").at(0).login, "anna");
  // Read with another key, the record does not give back the login.
  EXPECT_NE(ql::classes::parseUserList(file, ql::kDefaultScramblerKey).at(0).login, "anna");
}

}  // namespace
