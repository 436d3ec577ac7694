/*
 * Start-up helpers. A parameter file is read once and then deleted. A per-program mutex in the
 * session's Local namespace tells a second instance apart. The helpers also set the working
 * directory and read values from user.ini.
 */
#include "frame/module_start_win.h"

#include <fstream>
#include <iterator>

#include "base/params.h"

namespace ql::frame {

bool takeParameterFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  // The stream is closed first because an open handle would keep DeleteFileA from removing the
  // file; a failed delete still returns true.
  DeleteFileA(path.c_str());
  return true;
}

SingleInstance::SingleInstance(const char* programName) {
  std::string name = std::string("Local\\Quillo.") + programName + ".instance";
  mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
  // If CreateMutexA fails, mutex_ is null and first_ stays true, so the program carries on as the
  // first instance.
  first_ = !(mutex_ && GetLastError() == ERROR_ALREADY_EXISTS);
}

SingleInstance::~SingleInstance() {
  if (mutex_) CloseHandle(mutex_);
}

bool changeIntoDirectory(const std::string& dir) {
  std::string plain = withoutBackslash(dir);
  if (plain.size() == 2 && plain[1] == ':') plain += '\\';  // "C:" alone would mean the drive's current folder
  return !plain.empty() && SetCurrentDirectoryA(plain.c_str());
}

std::string readUserIni(const std::string& userDir, const char* key, const char* fallback) {
  char value[128] = {};
  std::string file = userDir + "user.ini";
  DWORD n = GetPrivateProfileStringA("User", key, fallback, value, sizeof value, file.c_str());
  // n counts the characters copied without the NUL, so the string holds exactly the value, or the
  // fallback for a missing key.
  return std::string(value, n);
}

}  // namespace ql::frame
