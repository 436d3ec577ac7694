// The main program's stand-in as a program, for the demo and for trying modules by hand:
//   quillo_standin --user DIR [--log FILE] [--cancel-on CODE] [--new-main-on CODE]
//                  [--suffix TEXT] --run EXE PREFIX TEMPDIR PARAMS
// EXE gets PREFIX, the parameter file's path and TEXT ("\EC" unless given).
//   quillo.exe script=PATH;   (as the Simple MAPI library starts it: see script_recorder_win.h)
// It starts EXE with PARAMS in a parameter file, prints every notification it receives and
// ends with the module's exit code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/standins/script_recorder_win.h"
#include "tests/standins/standin_main_win.h"

int main(int argc, char** argv) {
  // started as quillo.exe by the Simple MAPI library
  std::string script = ql::standin::scriptArgument(GetCommandLineA());
  if (!script.empty()) return ql::standin::recordScript(GetCommandLineA(), script);
  ql::standin::StandinMain standin;
  standin.echo = true;
  std::string exe, prefix, tempDir, params, suffix = "\\EC";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--user") standin.userDirAnswer = next();
    else if (a == "--log") standin.logFile = next();
    else if (a == "--cancel-on") standin.cancelOnCode = std::atoi(next().c_str());
    else if (a == "--new-main-on") standin.newMainOnCode = std::atoi(next().c_str());
    else if (a == "--suffix") suffix = next();
    else if (a == "--run" && i + 4 < argc) {
      exe = argv[++i];
      prefix = argv[++i];
      tempDir = argv[++i];
      params = argv[++i];
    }
  }
  if (exe.empty()) {
    std::fprintf(stderr, "usage: quillo_standin [--user DIR] [--log FILE] --run EXE PREFIX TEMPDIR PARAMS\n");
    return 2;
  }
  // "%MAIN%" in PREFIX or PARAMS (ActHwnd=, the print module's window fields) becomes this
  // window's handle.
  const std::string main = std::to_string(reinterpret_cast<std::uintptr_t>(standin.hwnd()));
  for (std::string* text : {&prefix, &params})
    for (auto at = text->find("%MAIN%"); at != std::string::npos; at = text->find("%MAIN%", at + main.size()))
      text->replace(at, 6, main);
  HANDLE process = standin.startModule(exe, prefix, params, tempDir, nullptr, suffix);
  if (!process) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    return 2;
  }
  int rc = standin.waitFor(process, 120000);
  std::printf("module ended with %d\n", rc);
  return rc;
}
