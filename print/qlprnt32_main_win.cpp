// qlprnt32: prints the job files the main program left in the print folder. A second start only
// beeps; a command line that is not "QLPRINT;..." ends it without a word.
#include <windows.h>

#include <cstdint>

#include "frame/command_line.h"
#include "frame/module_start_win.h"
#include "print/html_text_win.h"
#include "print/print_host_win.h"
#include "print/print_run.h"
#include "print/prnt_start_contract.h"
#include "win/process_win.h"

namespace ql::print {
namespace {

HWND handleOf(std::uint64_t value) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)); }

// The user's short date, and the time with or without seconds, as the system writes them.
std::string dateText() {
  char text[80] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, text, sizeof text);
  return text;
}
std::string timeText(bool seconds) {
  char text[80] = {};
  GetTimeFormatA(LOCALE_USER_DEFAULT, seconds ? 0 : TIME_NOSECONDS, nullptr, nullptr, text, sizeof text);
  return text;
}

int run() {
  frame::SingleInstance instance("qlprnt32");
  if (!instance.first()) {
    MessageBeep(MB_OK);
    return 0;
  }
  const std::string args = frame::argumentsOf(win::rawCommandLine());
  if (!isPrintCommand(args)) return 0;
  PrintRequest request = parseParameterString(parameterString(args, readWholeFile));

  ModulePlaces places{printDirOf(request.userDir), request.userDir + request.settingsFile};
  PrintHostWin host(handleOf(request.disableWindow), handleOf(request.ownerWindow), places.printDir, request.progDir);
  ComposeContext ctx;
  ctx.printDate = dateText() + " " + timeText(false);
  ctx.now = dateText() + " " + timeText(true);
  ctx.htmlToText = [progDir = request.progDir](const std::string& html) { return htmlToTextByViewer(progDir, html); };
  frame::Status status = runModule(host, request, places, ctx);
  return status == frame::Status::Failed ? 1 : 0;
}

}  // namespace
}  // namespace ql::print

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return ql::print::run(); }
