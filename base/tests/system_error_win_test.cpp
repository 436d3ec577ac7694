// The file errors are told in the system's words: FormatMessage's text for the Win32 error, not
// the C runtime's English text.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/system_error.h"

namespace {

std::string formatted(DWORD code) {
  char buffer[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                           sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string tempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

TEST(SystemErrorWin, FileErrorsInTheSystemsWords) {
  const std::string notFound = formatted(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(notFound.empty());
  EXPECT_NE(notFound, "No such file or directory");
  EXPECT_EQ(ql::systemErrorText(ERROR_FILE_NOT_FOUND), notFound);
  EXPECT_EQ(ql::errnoText(ENOENT), notFound);
  EXPECT_EQ(ql::errorCodeText(std::make_error_code(std::errc::no_such_file_or_directory)), notFound);
  EXPECT_EQ(ql::errorCodeText(std::error_code(ERROR_ACCESS_DENIED, std::system_category())),
            formatted(ERROR_ACCESS_DENIED));

  const auto missing = ql::readWholeFile(tempPath("ql_fehlt_nie_da.txt"));
  EXPECT_TRUE(missing.notFound);
  EXPECT_EQ(missing.errorText, notFound);
}

TEST(SystemErrorWin, TheRuntimesFailureIsToldByItsWin32Error) {
  // The runtime's own errno would be ENOENT for both; the Win32 error says which part is missing.
  const std::string inMissingFolder = tempPath("ql_fehlt_nie_da\\x.txt");
  EXPECT_EQ(ql::writeWholeFile(inMissingFolder, "x"), formatted(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(ql::renameFile(tempPath("ql_fehlt_nie_da.txt"), tempPath("ql_da.txt")), formatted(ERROR_FILE_NOT_FOUND));
}

}  // namespace
