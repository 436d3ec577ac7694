/*
 * Checks how the print module's start arguments are recognised and expanded. isPrintCommand tests
 * the first field. parameterString puts the contents of the file named in the fourth field in
 * place of that field. parseParameterString splits the result into a PrintRequest. What
 * printArguments and parameterFileText write must read back the same way. File reads go through a
 * FileReader, here one served from an in-memory map.
 */
#include "print/prnt_start_contract.h"

#include <gtest/gtest.h>

#include <map>

namespace ql::print {
namespace {

// Serves the given map as files: a known path reads successfully with its bytes, and any other
// path reports not found.
FileReader filesOf(std::map<std::string, std::string> files) {
  return [files](const std::string& path) {
    FileReadResult r;
    auto it = files.find(path);
    if (it == files.end()) {
      r.notFound = true;
      r.errorText = "nicht gefunden";
      return r;
    }
    r.ok = true;
    r.bytes = it->second;
    return r;
  };
}

// Only the exact upper-case word counts. Spaces around it are trimmed, nothing may follow it
// inside the field, and it may stand alone.
TEST(PrintStartContract, OnlyQlprintAsFirstFieldStartsTheModule) {
  struct Case {
    const char* args;
    bool starts;
  } cases[] = {
      {"QLPRINT;1;2;C:\\p.txt", true},
      {"  QLPRINT ;1;2;x", true},
      {"QLPRINT", true},
      {"qlprint;1;2;x", false},
      {"QLPRINTX;1;2;x", false},
      {"", false},
      {"QLSEND;1;2;x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPrintCommand(c.args), c.starts) << c.args;
}

TEST(PrintStartContract, ParameterFileTakesThePlaceOfTheRest) {
  // The window numbers are trimmed of spaces, and the file's content takes the place of the path
  // field.
  auto read = filesOf({{"C:\\q\\p.txt", "C:\\Prog\\;C:\\User\\;user.ini;Brief;\\EP;"}});
  std::string params = parameterString("QLPRINT; 12 ;34; C:\\q\\p.txt ", read);
  EXPECT_EQ(params, "12;34;C:\\Prog\\;C:\\User\\;user.ini;Brief;\\EP;");
  auto r = parseParameterString(params);
  EXPECT_EQ(r.disableWindow, 12u);
  EXPECT_EQ(r.ownerWindow, 34u);
  EXPECT_EQ(r.progDir, "C:\\Prog\\");
  EXPECT_EQ(r.userDir, "C:\\User\\");
  EXPECT_EQ(r.settingsFile, "user.ini");
  EXPECT_EQ(r.profileName, "Brief");
  EXPECT_EQ(r.mode, PrintMode::Preview);

  // a file that ends with a line break
  auto withBreak = filesOf({{"p", "P\\;U\\;s.ini;Brief\r\n"}});
  // A trailing CRLF in the file does not end up in the last field. If the file cannot be read, the
  // command line is returned unchanged.
  EXPECT_EQ(parseParameterString(parameterString("QLPRINT;0;0;p", withBreak)).profileName, "Brief");

  // without the file the command line as given stays the parameter string
  EXPECT_EQ(parameterString("QLPRINT;1;2;C:\\fehlt.txt", read), "QLPRINT;1;2;C:\\fehlt.txt");
}

// The mode marker may stand anywhere. "\E;" wins when both markers appear, and a marker without
// its semicolon is not recognised.
TEST(PrintStartContract, ModeIsSearchedInTheWholeString) {
  struct Case {
    const char* params;
    PrintMode mode;
  } cases[] = {
      {"1;2;P\\;U\\;s.ini;Brief", PrintMode::Print},
      {"1;2;P\\;U\\;s.ini;Brief;\\EP;", PrintMode::Preview},
      {"1;2;P\\;U\\;s.ini;Brief;\\E;", PrintMode::EditProfile},
      {"1;2;P\\;U\\;s.ini;\\E;\\EP;", PrintMode::EditProfile},
      {"1;2;P\\;U\\;s.ini;Brief;\\EP", PrintMode::Print},  // the marker includes its ";"
  };
  for (const auto& c : cases) EXPECT_EQ(modeOf(c.params), c.mode) << c.params;
}

// For each mode, a written parameter file and argument line read back into the same request,
// including an empty profile name.
TEST(PrintStartContract, WhatAStarterWritesIsReadBack) {
  PrintRequest r;
  r.progDir = "C:\\Quillo\\";
  r.userDir = "C:\\Quillo\\User\\";
  r.settingsFile = "user.ini";
  r.profileName = "";
  for (auto mode : {PrintMode::Print, PrintMode::Preview, PrintMode::EditProfile}) {
    r.mode = mode;
    auto read = filesOf({{"C:\\p", parameterFileText(r)}});
    std::string args = printArguments(77, 88, "C:\\p");
    ASSERT_TRUE(isPrintCommand(args));
    auto back = parseParameterString(parameterString(args, read));
    EXPECT_EQ(back.disableWindow, 77u);
    EXPECT_EQ(back.ownerWindow, 88u);
    EXPECT_EQ(back.progDir, r.progDir);
    EXPECT_EQ(back.userDir, r.userDir);
    EXPECT_EQ(back.settingsFile, r.settingsFile);
    EXPECT_EQ(back.profileName, "");
    EXPECT_EQ(back.mode, mode);
  }
  // Each folder is the given one with a fixed subfolder name and a trailing backslash appended.
  EXPECT_EQ(printDirOf("C:\\U\\"), "C:\\U\\PRINT\\");
  EXPECT_EQ(tempDirOf("C:\\P\\"), "C:\\P\\TEMP\\");
}

}  // namespace
}  // namespace ql::print
