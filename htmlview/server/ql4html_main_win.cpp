// ql4html: the HTML display server of the main program's mail windows (HTMLVIEW), and the two
// one-shot conversions HTML2RTF and HTML2TEXT. No window of it is ever shown; the conversions
// report nothing, their caller looks for the output file.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "htmlview/server/html_server_win.h"
#include "htmlview/server/server_protocol.h"

#ifdef QL_HAVE_RTF_MODE
#include "htmlview/server/rtf_mode_win.h"
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace ql::htmlserver;
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  Command command = parseCommand(args);

  HtmlServer server(command.mode == Mode::View);
  if (!server.ok()) return 1;
  switch (command.mode) {
    case Mode::View: {
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      break;
    }
    case Mode::ToText:
      server.htmlToText(command.input, command.output);
      break;
    case Mode::ToRtf:
#ifdef QL_HAVE_RTF_MODE
      htmlToRtf(command.input, command.output);
#endif
      break;
    case Mode::None:
      break;
  }
  return 0;
}
