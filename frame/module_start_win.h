#pragma once
// Start-up steps the module programs share.
#include <windows.h>

#include <string>

namespace ql::frame {

// Reads the parameter file whole (one character per byte) and deletes it.
// False when it does not exist.
bool takeParameterFile(const std::string& path, std::string& content);

// Holds a named mutex for the program's lifetime; `first()` is false for a second instance.
class SingleInstance {
 public:
  explicit SingleInstance(const char* programName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  bool first() const { return first_; }

 private:
  HANDLE mutex_ = nullptr;
  bool first_ = true;
};

// Changes into the directory (given with its trailing backslash).
bool changeIntoDirectory(const std::string& dir);

// A value of section "User" in UserDir & "user.ini" (cut at 127 characters), or `fallback`.
std::string readUserIni(const std::string& userDir, const char* key, const char* fallback);

}  // namespace ql::frame
