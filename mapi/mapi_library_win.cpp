/*
 * Holds the process-wide Library state. load reads the program folder and the debug flag from the
 * registry when the DLL is attached. The logon texts are stored and read under the mutex. log
 * appends timestamped lines to a file in the program folder, only while the debug flag is on.
 */
#include "mapi/mapi_library_win.h"

#include "mapi/mapi_settings.h"
#include "mapi/mapi_texts.h"
#include "win/registry_win.h"

namespace ql::mapi {

Library& library() {
  // A function-local static, built on first use with thread-safe initialisation.
  static Library instance;
  return instance;
}

void Library::load() {
  win::RegistryKey key(kRegistryRoot, kRegistryKey);
  // DLLPath's folder with its trailing separator, e.g. "C:\Prog\x.dll" gives "C:\Prog\". A missing
  // value or one without a separator gives "", which turns off logging and leaves mainProgram_ as
  // the bare name.
  programFolder_ = folderPart(key.value("DLLPath").text);
  mainProgram_ = programFolder_ + kMainProgramName;
  // The debug flag is set before the three log calls, so they write only when it is on.
  debug_ = debugFlagOf(key.value("Debug"));
  log(initMessage());
  log(pathMessage(programFolder_));
  log(exeMessage(mainProgram_));
}

void Library::setLogon(const std::string& profile, const std::string& password) {
  std::lock_guard lock(mutex_);
  profile_ = profile;
  password_ = password;
}

void Library::logon(std::string* profile, std::string* password) const {
  std::lock_guard lock(mutex_);
  *profile = profile_;
  *password = password_;
}

namespace {

// The system's short date and long time, as the user has them set.
std::string nowText() {
  // The buffers start empty, so a failed format call leaves that part empty.
  char date[128] = "", time[128] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

}  // namespace

void Library::log(const std::string& message) {
  // Without a program folder there is no place of ours to log to (never the caller's folder).
  if (!debug_ || programFolder_.empty()) return;
  // The line is built before the lock is taken. The open, write and close happen under the mutex,
  // so lines from different threads do not interleave.
  std::string line = logLine(nowText(), message);
  std::lock_guard lock(mutex_);
  // OPEN_ALWAYS creates the file on first use, and FILE_APPEND_DATA makes every write land at the
  // end.
  HANDLE file = CreateFileA((programFolder_ + kLogFileName).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace ql::mapi
