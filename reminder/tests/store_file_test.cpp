/*
 * Tests the store file's save and load and the helpers that build the start contract of the show
 * program. Each store test works in its own temporary directory: a save must leave exactly
 * storeBytes of the list and no ".tmp" file, and a load renumbers ids from 1. A missing file loads
 * as an empty store that counts as ok. Unreadable records or an unreadable file are kept aside
 * under ".bad" while the readable part loads.
 */
#include "reminder/store_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/tests/temp_dir.h"
#include "reminder/memora_start_contract.h"

namespace ql::reminder {
namespace {

// Only title and due are set; every other field keeps Appointment's default.
Appointment one(const std::string& title) {
  Appointment a;
  a.title = title;
  a.due = "20261224180000";
  return a;
}

TEST(StoreFile, SavedWholeAndLoadedBack) {
  testing::TempDir dir;
  const std::string path = dir.file("memora.ddt");
  ASSERT_EQ(saveStoreFile(path, {one("a"), one("b")}), "");
  EXPECT_EQ(testing::readFile(path), storeBytes({one("a"), one("b")}));
  // No ".tmp" file is left behind once the save has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  ASSERT_EQ(saveStoreFile(path, {one("c")}), "");
  StoreLoad l = loadStoreFile(path);
  EXPECT_TRUE(l.ok);
  ASSERT_EQ(l.appointments.size(), 1u);
  EXPECT_EQ(l.appointments[0].title, "c");
  // The second save replaced the first store whole, and loading numbers the single record 1.
  EXPECT_EQ(l.appointments[0].id, 1);
}

TEST(StoreFile, MissingFileIsAnEmptyStore) {
  testing::TempDir dir;
  StoreLoad l = loadStoreFile(dir.file("memora.ddt"));
  EXPECT_TRUE(l.ok);
  EXPECT_TRUE(l.appointments.empty());
}

// The first record is readable; the second, after the separator, is one the loader rejects.
TEST(StoreFile, UnreadableRecordsAreKeptAsideAndTheRestLoads) {
  testing::TempDir dir;
  const std::string bytes = recordText(one("a")) + "\x01" +
                            "1\x02"
                            "1\x02"
                            "x\x02\x02"
                            "2026\x02\x02"
                            "0\x02\x02\x01";
  const std::string path = dir.write("memora.ddt", bytes);
  StoreLoad l = loadStoreFile(path);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.detail.find(path), std::string::npos);
  ASSERT_EQ(l.appointments.size(), 1u);
  // The whole original file is copied aside byte for byte, the readable record included.
  EXPECT_EQ(testing::readFile(path + ".bad"), bytes);
}

TEST(StoreFile, AFileThatCannotBeReadIsRenamedAside) {
  testing::TempDir dir;
  const std::string path = dir.file("memora.ddt");
  // A directory at the store's path cannot be opened as a file.
  std::filesystem::create_directory(path);  // cannot be read as a file
  dir.write("memora.ddt/inside", "kept");
  StoreLoad l = loadStoreFile(path);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.detail.find(path + ", "), std::string::npos);
  EXPECT_TRUE(l.appointments.empty());
  // The load still reports the path as writable, so a later save is allowed.
  EXPECT_TRUE(l.writable);
  // the empty store written later does not take the place of what was there
  ASSERT_EQ(saveStoreFile(path, {}), "");
  EXPECT_EQ(testing::readFile(dir.file("memora.ddt.bad/inside")), "kept");
}

// Switches are found without regard to case and anywhere in the line, even inside other text, as
// "x/hidex" shows.
TEST(StartContract, SwitchesProgDirAndMemshowCommandLine) {
  const struct {
    const char* line;
    bool open, hide, autoclose;
  } cases[] = {{"", false, false, false},
               {"USERLOGIN=a,b; /OPEN", true, false, false},
               {"/Hide/autoClose", false, true, true},
               {"x/hidex", false, true, false}};
  for (const auto& c : cases) {
    const Switches s = parseSwitches(c.line);
    EXPECT_EQ(s.open, c.open) << c.line;
    EXPECT_EQ(s.hide, c.hide) << c.line;
    EXPECT_EQ(s.autoclose, c.autoclose) << c.line;
  }
  // A last folder named plugins, in any case and with or without a trailing separator, is cut off;
  // any other folder name is kept.
  EXPECT_EQ(memoraProgDir("C:\\Quillo\\plugins\\"), "C:\\Quillo\\");
  EXPECT_EQ(memoraProgDir("C:\\Quillo\\Plugins"), "C:\\Quillo\\");
  EXPECT_EQ(memoraProgDir("C:\\Quillo\\MyPlugins\\"), "C:\\Quillo\\MyPlugins\\");
  EXPECT_EQ(memoraProgDir("C:\\Quillo\\"), "C:\\Quillo\\");
  EXPECT_EQ(memshowProgram("C:\\Q\\"), "C:\\Q\\Plugins\\memshow.exe");
  // The arguments are the fixed word, the number passed in, program directory, user directory and
  // store path, each followed by ";".
  EXPECT_EQ(memshowArguments(4242, "C:\\Q\\", "C:\\Q\\User\\", storePath("C:\\Q\\User\\")),
            "MEMSHOW;4242;C:\\Q\\;C:\\Q\\User\\;C:\\Q\\User\\Extras\\memora.ddt;");
}

}  // namespace
}  // namespace ql::reminder
