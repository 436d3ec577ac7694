#pragma once
// ql4html's windows: the hidden form that answers "Quillo_Ctrl32" requests and owns the display
// controls it hands to the main program, and the controls' side of the protocol (requests by
// message and WM_COPYDATA, key, right-click and link notifications to the notify window).
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "htmlview/server/server_protocol.h"

namespace ql::htmlserver {

class ServerControl;

class HtmlServer {
 public:
  // `viewMode`: the application window carries its property (HTMLVIEW only).
  explicit HtmlServer(bool viewMode);
  ~HtmlServer();
  bool ok() const { return form_ != nullptr; }
  HWND form() const { return form_; }
  UINT message() const { return message_; }
  const std::string& programDir() const { return programDir_; }

  // Request 120: a control whose notifications go to `notify`; its id, -1 on failure.
  int createControl(HWND notify);
  void destroyControl(int id);
  // Request 121: the controls left are listed, destroyed and, when there were any, shown in a
  // message box; then the message loop ends.
  void shutdown();

  // HTML2TEXT: the text of `input` as a control shows it, in code page 1252 with CR LF; no
  // output when the input is missing, none left behind on a failure.
  bool htmlToText(const std::string& input, const std::string& output);

 private:
  static LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void hideWindows();

  bool viewMode_;
  HWND app_ = nullptr;
  HWND form_ = nullptr;
  UINT message_ = 0;
  int nextId_ = kFirstControlId;
  std::string programDir_;
  std::map<int, std::unique_ptr<ServerControl>> controls_;
};

// The folder of this program, with a trailing backslash.
std::string programDirectory();

}  // namespace ql::htmlserver
