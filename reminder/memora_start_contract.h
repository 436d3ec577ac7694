#pragma once
// How Memora is started and how it meets memshow: the switches, ProgDir from its own place, the
// memshow command line and the WM_COPYDATA codes.
#include <string>
#include <string_view>

namespace ql::reminder {

inline constexpr const char* kProgramName = "Memora.exe";
inline constexpr const char* kShowProgram = "memshow.exe";

// WM_COPYDATA dwData between Memora and memshow.
inline constexpr unsigned long kShowStarted = 200;   // memshow -> Memora
inline constexpr unsigned long kShowRecord = 201;    // Memora -> memshow: a due record
inline constexpr unsigned long kShowHandBack = 202;  // memshow -> Memora: a record to keep
inline constexpr unsigned long kShowWindow = 203;    // memshow -> Memora: show the window

inline constexpr unsigned kTrayIconId = 61862;
inline constexpr int kShowMemoraCode = -19300;  // "Quillo_Api": show the window

struct Switches {
  bool open = false, hide = false, autoclose = false;
};
// "/open", "/hide", "/autoclose" anywhere in the command line, in any case.
Switches parseSwitches(std::string_view commandLine);

// The program's folder with its backslash; a last folder "Plugins\" is dropped.
std::string memoraProgDir(std::string programFolder);

// "MEMSHOW;" window ";" ProgDir ";" UserDir ";" store path ";" (after the program path and a blank).
std::string memshowArguments(unsigned long long window, const std::string& progDir, const std::string& userDir,
                             const std::string& storePath);
std::string memshowProgram(const std::string& progDir);

}  // namespace ql::reminder
