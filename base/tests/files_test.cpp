#include "base/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/system_error.h"
#include "base/tests/temp_dir.h"

namespace {
namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return temp_.file(name); }

  ql::testing::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(Files, AMissingFileIsNotFoundWithTheSystemsText) {
  const auto r = ql::readWholeFile(path("fehlt.txt"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.notFound);
  EXPECT_EQ(r.errorText, ql::errnoText(ENOENT));
  EXPECT_FALSE(r.errorText.empty());
  EXPECT_FALSE(ql::fileExists(path("fehlt.txt")));
  std::string error;
  EXPECT_FALSE(ql::fileSize(path("fehlt.txt"), error));
  EXPECT_FALSE(error.empty());
}

TEST_F(Files, WritesReadAndReplaceWholeFiles) {
  const std::string bytes("a\0b\r\n\xE4", 6);
  ASSERT_EQ(ql::writeWholeFile(path("a.bin"), bytes), "");
  auto r = ql::readWholeFile(path("a.bin"));
  ASSERT_TRUE(r.ok) << r.errorText;
  EXPECT_EQ(r.bytes, bytes);
  std::string error;
  EXPECT_EQ(ql::fileSize(path("a.bin"), error), 6u);

  ASSERT_EQ(ql::writeFileReplacing(path("a.bin"), "neu"), "");
  EXPECT_EQ(ql::readWholeFile(path("a.bin")).bytes, "neu");
  EXPECT_FALSE(ql::pathExists(path("a.bin.tmp")));

  ASSERT_EQ(ql::renameFile(path("a.bin"), path("b.bin")), "");
  EXPECT_FALSE(ql::fileExists(path("a.bin")));
  EXPECT_TRUE(ql::fileExists(path("b.bin")));
  EXPECT_EQ(ql::fileNamesIn(dir_.string()), std::vector<std::string>{"b.bin"});

  EXPECT_EQ(ql::removeFile(path("b.bin")), "");
  EXPECT_EQ(ql::removeFile(path("b.bin")), "");  // gone already counts as removed
  EXPECT_TRUE(ql::fileNamesIn(dir_.string()).empty());
}

TEST_F(Files, FailedStepsReportTheSystemsText) {
  fs::create_directory(dir_ / "ordner");
  const auto folder = ql::readWholeFile(path("ordner"));
  EXPECT_FALSE(folder.ok);
  EXPECT_FALSE(folder.notFound);
  EXPECT_FALSE(folder.errorText.empty());
  EXPECT_FALSE(ql::fileExists(path("ordner")));
  EXPECT_TRUE(ql::pathExists(path("ordner")));
  EXPECT_TRUE(ql::fileNamesIn(dir_.string()).empty());

  const std::string inMissingFolder = path("fehlt") + "/x.txt";
  EXPECT_NE(ql::writeWholeFile(inMissingFolder, "x"), "");
  EXPECT_NE(ql::writeFileReplacing(inMissingFolder, "x"), "");
  EXPECT_NE(ql::renameFile(path("fehlt.txt"), path("da.txt")), "");
}

// Names come in the system's code page (a user folder "Jürgen", an account "Müller"): every
// step must reach the same file that fopen wrote.
TEST_F(Files, NamesWithUmlautsInTheSystemCodePage) {
  const std::string name = "M\xFCller \xE4\xF6.dlj";
  ASSERT_EQ(ql::writeWholeFile(path(name), "alt"), "");
  ASSERT_EQ(ql::writeFileReplacing(path(name), "neu"), "");
  EXPECT_EQ(ql::readWholeFile(path(name)).bytes, "neu");
  EXPECT_EQ(ql::fileNamesIn(dir_.string()), std::vector<std::string>{name});
  ASSERT_EQ(ql::renameFile(path(name), path(name + ".alt")), "");
  EXPECT_TRUE(ql::fileExists(path(name + ".alt")));
  EXPECT_EQ(ql::removeFile(path(name + ".alt")), "");
  EXPECT_FALSE(ql::pathExists(path(name + ".alt")));
  EXPECT_TRUE(ql::fileNamesIn(dir_.string()).empty());
}

}  // namespace
