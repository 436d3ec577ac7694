#pragma once
// Stand-in for the main program quillo.exe: a window with "quillo_wndprop_main" that answers
// the user request, starts modules with a parameter file and records every notification, and
// a second window with "quillo_wndprop_broadcast" that records the broadcasts.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/link_win.h"
#include "win/message_window_win.h"

namespace ql::standin {

struct Record {
  std::string window;    // "main", "main2" (after a new handle was announced) or "broadcast"
  std::string message;   // "Quillo_Api", "Quillo_Check", "Quillo_Send"
  int code = 0;
  WPARAM rawWParam = 0;
  bool isText = false;
  LPARAM number = 0;
  std::string text;      // ANSI, cut at the first NUL
  std::size_t bytes = 0;  // cbData of a text
  std::string moduleProps;  // module properties present when it arrived, e.g. "check,checking,broadcast"

  std::string line() const;  // one log line
};

class StandinMain {
 public:
  StandinMain();
  ~StandinMain();

  HWND hwnd() const;
  const frame::RegisteredMessages& messages() const { return messages_; }

  std::string userDirAnswer;  // answer to -19000 (empty: 0, nobody logged in)
  std::string logFile;        // each record is appended here too (ANSI)
  bool echo = false;          // print each record to standard output (UTF-8)
  // Look up which module windows carry their properties with every record. Each look-up walks
  // all windows, which under Wine costs more than the module's own work for a notification:
  // benchmarks switch it off.
  bool recordModuleProps = true;
  std::function<void(const Record&)> onRecord;

  // Cues: post the cancel request when this code arrives (0: never).
  int cancelOnCode = 0;
  // Open a second main window and announce it with -20109 when this code arrives.
  int newMainOnCode = 0;
  // The main program restarted when this code arrives: a second main window, not announced.
  int replaceMainOnCode = 0;
  // Restarts now: the first window loses "quillo_wndprop_main", a second one ("main2") carries it.
  void replaceMain();
  // The same, and the old window closes as well.
  int restartMainOnCode = 0;

  const std::vector<Record>& records() const { return records_; }
  std::vector<Record> recordsOf(int code) const;

  // Writes `params` (ANSI) to a parameter file in `tempDir` and starts `exe` with
  // prefix + path + suffix. Returns the path written and the process (null on failure).
  HANDLE startModule(const std::string& exe, const std::string& prefix, const std::string& params,
                     const std::string& tempDir, std::string* paramFile = nullptr,
                     const std::string& suffix = "\\EC");

  // Lets messages through until the process ends (then a little longer, so that posted
  // broadcasts arrive). Returns the exit code, or -1 on time-out (the process is killed).
  int waitFor(HANDLE process, DWORD timeoutMs = 30000);

  void record(Record r);

 private:
  class Recorder;
  frame::RegisteredMessages messages_;
  std::vector<Record> records_;
  Recorder* main_ = nullptr;
  Recorder* listener_ = nullptr;
  Recorder* main2_ = nullptr;
};

// Module properties present on any top-level window now (for the record).
std::string moduleProperties();

// win::startProgram for tests and the demo: on a busy machine (under Wine above all) a start
// can fail for a moment. Tried a few times; when every try failed, says so on standard error
// with the system's reason, and gives null.
HANDLE startProgramRetrying(const std::string& exe, const std::string& args);

}  // namespace ql::standin
