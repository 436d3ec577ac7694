// The main program's stand-in as a program, for the demo and for trying modules by hand:
//   quillo_standin --user DIR [--log FILE] [--cancel-on CODE] [--new-main-on CODE]
//                  [--suffix TEXT] [--quiet] --run EXE PREFIX TEMPDIR PARAMS
//   quillo_standin --html FILE [--pictures DIR] [--screenshot NAME]
// EXE gets PREFIX, the parameter file's path and TEXT ("\EC" unless given).
//   quillo.exe script=PATH;   (as the Simple MAPI library starts it: see script_recorder_win.h)
// It starts EXE with PARAMS in a parameter file, prints every notification it receives and
// ends with the module's exit code; --quiet (for benchmarks) prints nothing and leaves out the
// module windows' properties, so that the stand-in's own work does not count as the module's. With --html it starts the HTML display server ql4html beside
// itself, shows FILE in a mail window through one of its controls (the files of DIR handed over as
// "cid:" + file name), prints the notifications, photographs the screen and shuts the server down.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "htmlview/server/server_protocol.h"
#include "tests/standins/html_host_win.h"
#include "tests/standins/script_recorder_win.h"
#include "win/message_window_win.h"
#include "win/process_win.h"
#include "win/testing/window_testing_win.h"
#include "tests/standins/standin_main_win.h"

namespace {

std::vector<ql::standin::HtmlPicture> picturesIn(const std::string& dir) {
  std::vector<ql::standin::HtmlPicture> out;
  if (dir.empty()) return out;
  std::string folder = dir.back() == '\\' ? dir : dir + "\\";
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      out.push_back({folder, fd.cFileName, fd.cFileName, std::string("<") + fd.cFileName + ">"});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

int showHtml(ql::standin::StandinMain& standin, const std::string& file, const std::string& pictureDir,
             const std::string& screenshot) {
  namespace hs = ql::htmlserver;
  HANDLE server = ql::standin::startProgramRetrying(ql::win::programDirectory() + "ql4html.exe", "HTMLVIEW;");
  if (!server) return 2;
  if (!ql::win::pumpUntil([] { return ql::standin::HtmlMailWindow::serverForm() != nullptr; }, 30000)) {
    std::fprintf(stderr, "ql4html did not start\n");
    TerminateProcess(server, 2);
    return 2;
  }
  int rc = 0;
  {
    ql::standin::HtmlMailWindow window(&standin);
    int id = window.open("Nachricht - Quillo", 20, 20, 720, 560);
    std::printf("control %d: \"%s\"\n", id, id < 0 ? "" : hs::controlText(id).c_str());
    if (id < 0) rc = 2;
    if (id >= 0) {
      window.load(file, picturesIn(pictureDir));
      ql::win::pumpFor([] { return false; }, 1000);
      // what the control shows, as its selection copied
      window.request(hs::code::kSelectAll);
      window.request(hs::code::kCopy);
      if (OpenClipboard(nullptr)) {
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
          if (const auto* text = static_cast<const wchar_t*>(GlobalLock(h))) {
            std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
            std::printf("text:\n%s\n", utf8.c_str());
          }
          GlobalUnlock(h);
        }
        CloseClipboard();
      }
      // a key and a right click, as a user would give them
      PostMessageA(window.control(), WM_KEYDOWN, VK_NEXT, 0);
      PostMessageA(window.control(), WM_KEYUP, VK_NEXT, 0);
      PostMessageA(window.control(), WM_RBUTTONDOWN, 0, MAKELPARAM(50, 50));
      ql::win::pumpFor([] { return false; }, 1000);
      if (!screenshot.empty() && ql::win::testing::saveScreenshot(screenshot))
        std::printf("screenshot %s.png beside the program\n", screenshot.c_str());
      window.destroyControl();
    }
  }
  HWND form = ql::standin::HtmlMailWindow::serverForm();
  if (form) PostMessageA(form, RegisterWindowMessageA(hs::kRegisteredMessage), hs::code::kShutdown, 0);
  ql::win::pumpUntil([&] { return WaitForSingleObject(server, 0) == WAIT_OBJECT_0; }, 15000);
  CloseHandle(server);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // started as quillo.exe by the Simple MAPI library
  std::string script = ql::standin::scriptArgument(GetCommandLineA());
  if (!script.empty()) return ql::standin::recordScript(GetCommandLineA(), script);
  ql::standin::StandinMain standin;
  standin.echo = true;
  std::string exe, prefix, tempDir, params, suffix = "\\EC", html, pictures, screenshot;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--user") standin.userDirAnswer = next();
    else if (a == "--log") standin.logFile = next();
    else if (a == "--cancel-on") standin.cancelOnCode = std::atoi(next().c_str());
    else if (a == "--new-main-on") standin.newMainOnCode = std::atoi(next().c_str());
    else if (a == "--suffix") suffix = next();
    else if (a == "--quiet") standin.echo = standin.recordModuleProps = false;
    else if (a == "--html") html = next();
    else if (a == "--pictures") pictures = next();
    else if (a == "--screenshot") screenshot = next();
    else if (a == "--run" && i + 4 < argc) {
      exe = argv[++i];
      prefix = argv[++i];
      tempDir = argv[++i];
      params = argv[++i];
    }
  }
  if (!html.empty()) return showHtml(standin, html, pictures, screenshot);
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
  // as long as the main program would wait: a benchmark's run of a thousand mails takes minutes
  int rc = standin.waitFor(process, 3600000);
  std::printf("module ended with %d\n", rc);
  return rc;
}
