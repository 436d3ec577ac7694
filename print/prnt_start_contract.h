#pragma once
// How qlprnt32 is started: "QLPRINT;<disable window>;<owner window>;<parameter file>", the
// parameter file holding the rest of the fields, and the markers that choose the mode.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/files.h"

namespace ql::print {

inline constexpr const char* kProgramName = "qlprnt32.exe";
inline constexpr std::string_view kCommandPrefix = "QLPRINT";
inline constexpr std::string_view kEditMarker = "\\E;";
inline constexpr std::string_view kPreviewMarker = "\\EP;";

enum class PrintMode { Print, Preview, EditProfile };

struct PrintRequest {
  std::uint64_t disableWindow = 0;  // 0: none
  std::uint64_t ownerWindow = 0;    // 0: none
  std::string progDir, userDir;     // each with its trailing backslash
  std::string settingsFile;         // relative to userDir
  std::string profileName;          // empty: the first profile of the list
  PrintMode mode = PrintMode::Print;
};

// True when the first ";" field of the arguments, trimmed, is "QLPRINT"; anything else ends the
// module without a word.
bool isPrintCommand(std::string_view args);

// The parameter string the module works on: fields 2 and 3 of the arguments followed by the
// parameter file's bytes; the arguments as given when the file cannot be read.
std::string parameterString(std::string_view args, const FileReader& read);

// The fields of a parameter string; the mode is found by searching the whole string.
PrintRequest parseParameterString(std::string_view params);

// The mode markers: "\E;" wins over "\EP;".
PrintMode modeOf(std::string_view params);

// The arguments a starter passes.
std::string printArguments(std::uint64_t disableWindow, std::uint64_t ownerWindow, std::string_view paramFile);
// The parameter file's content for a request (the mode marker appended as a further field).
std::string parameterFileText(const PrintRequest& request);

// UserDir & "PRINT\" and ProgDir & "TEMP\".
std::string printDirOf(const std::string& userDir);
std::string tempDirOf(const std::string& progDir);

}  // namespace ql::print
