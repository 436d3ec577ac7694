#pragma once
// The main program's mail window as the stand-in has it: asks the HTML display server ql4html
// for a display control, finds the control's window, puts it into this window and loads mails
// into it; records every notification the control sends back (keys, right clicks, links).
#include <windows.h>

#include <string>
#include <vector>

#include "tests/standins/standin_main_win.h"
#include "win/message_window_win.h"

namespace ql::standin {

// A picture of the mail, as the main program hands it over with a load request.
struct HtmlPicture {
  std::string directory, name, fileName, contentId;
};

class HtmlMailWindow : public win::MessageWindow {
 public:
  // `recordTo` (may be null) also gets each notification.
  explicit HtmlMailWindow(StandinMain* recordTo = nullptr);
  ~HtmlMailWindow() override;

  // The server's hidden form (by its property), null when no server runs.
  static HWND serverForm();

  // Opens this window at the given place and asks the server for a control (request 120 with
  // this window as the notify window), puts it into this window and makes it fill it. The
  // control's id, -1 when the server refused or is not there.
  int open(const std::string& caption, int x, int y, int width, int height);
  int controlId() const { return id_; }
  HWND control() const { return control_; }

  // Request by the registered message to the control; its answer.
  LRESULT request(int code, LPARAM lParam = 0);
  // Request by WM_COPYDATA to the control; its answer.
  LRESULT copyData(int code, const std::string& text);
  // Load request 104: the source and the picture list.
  LRESULT load(const std::string& source, const std::vector<HtmlPicture>& pictures);
  // Request 101 to the server for this control.
  void destroyControl();

  const std::vector<Record>& records() const { return records_; }
  std::vector<Record> recordsOf(int code) const;
  void clearRecords() { records_.clear(); }

  // The control's window among the children of `parent` with this id (by property or text).
  static HWND findControl(HWND parent, int id);

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void record(Record r);
  StandinMain* recordTo_;
  UINT message_;
  int id_ = -1;
  HWND control_ = nullptr;
  std::vector<Record> records_;
};

}  // namespace ql::standin
