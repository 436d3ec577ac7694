#pragma once
// An installation of the client for the library's tests: a program folder with QLMAPI.dll and
// the main program's stand-in as quillo.exe, registered as the default mail client of the Wine
// prefix (HKLM\Software\Clients\Mail), and what the stand-in recorded of each start.
#include <windows.h>
#include <mapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mapi/mapi_w_win.h"

namespace ql::mapi::testing {

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// The files of a folder (names only, no folders), sorted.
std::vector<std::string> filesIn(const std::string& folder);
// The "qls*.tmp" script files in the user's temporary folder.
std::vector<std::string> scriptFiles();

class Installation {
 public:
  // `debug` is written as the "Debug" value when given (a text; numbers through setDebugNumber).
  explicit Installation(std::optional<std::string> debug = "1", const std::string& folderSuffix = "");
  ~Installation();

  const std::string& folder() const { return folder_; }  // with trailing "\"
  std::string dllPath() const { return folder_ + "QLMAPI.dll"; }
  std::string tempFolder() const { return folder_ + "Temp\\"; }
  std::string logText() const { return readFile(folder_ + "QLMAPI.log"); }
  // The log's messages without their date and time; empty when a line's stamp is malformed.
  std::vector<std::string> logMessages() const;
  void setDebugNumber(DWORD number) const;
  void removeMainProgram() const;

  // The n-th start of the stand-in (1, 2...), waited for; nothing when it did not come.
  struct Start {
    std::string args;
    std::string script;
    std::vector<std::string> attachments;  // the copies' bytes
    std::string attachmentInfo;            // "1;1;1;1\r\n"... see the stand-in
  };
  std::optional<Start> waitForStart(int n, DWORD timeoutMs = 30000) const;
  bool startRecorded(int n) const { return exists(folder_ + "records\\" + std::to_string(n) + "\\done"); }

 private:
  std::string folder_;
};

// The exports of a loaded module (QLMAPI.dll or Wine's mapi32.dll).
struct Exports {
  HMODULE module = nullptr;
  LPMAPILOGON logon = nullptr;
  LPMAPILOGOFF logoff = nullptr;
  LPMAPISENDMAIL sendMail = nullptr;
  ULONG(WINAPI* sendMailW)(LHANDLE, ULONG_PTR, lpMapiMessageW, FLAGS, ULONG) = nullptr;
  LPMAPISENDDOCUMENTS sendDocuments = nullptr;
  LPMAPIFINDNEXT findNext = nullptr;
  LPMAPIREADMAIL readMail = nullptr;
  LPMAPISAVEMAIL saveMail = nullptr;
  LPMAPIDELETEMAIL deleteMail = nullptr;
  LPMAPIFREEBUFFER freeBuffer = nullptr;
  LPMAPIADDRESS address = nullptr;
  LPMAPIDETAILS details = nullptr;
  LPMAPIRESOLVENAME resolveName = nullptr;
  bool complete() const;
};
Exports loadExports(const std::string& module);

// A message box of this process with this title, read and closed with OK from a second thread.
struct ShownBox {
  std::string title;
  std::string text;
};
class BoxAnswerer {
 public:
  // `beforeOk` sees the box before OK is pressed (for a picture).
  explicit BoxAnswerer(const std::string& title, std::function<void(HWND)> beforeOk = {});
  ~BoxAnswerer();
  std::optional<ShownBox> box();  // waits for the answering thread

 private:
  struct State;
  State* state_;
};

}  // namespace ql::mapi::testing
