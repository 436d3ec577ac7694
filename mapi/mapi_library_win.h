#pragma once
// The library's process-wide state: what it read from the registry when it was loaded, the
// last logon texts, the log and the blocks handed to callers.
#include <windows.h>

#include <mutex>
#include <string>

#include "mapi/buffers.h"

namespace ql::mapi {

class Library {
 public:
  // Reads "DLLPath" and "Debug" and writes the load lines to the log.
  void load();

  const std::string& programFolder() const { return programFolder_; }  // "" or with trailing "\"
  const std::string& mainProgram() const { return mainProgram_; }
  bool debug() const { return debug_; }

  void setLogon(const std::string& profile, const std::string& password);
  void logon(std::string* profile, std::string* password) const;

  // Appends a line to "QLMAPI.log" in the program folder when the debug flag is on.
  void log(const std::string& message);

  Buffers& buffers() { return buffers_; }

 private:
  std::string programFolder_;
  std::string mainProgram_;
  bool debug_ = false;
  mutable std::mutex mutex_;
  std::string profile_;
  std::string password_;
  Buffers buffers_;
};

Library& library();

}  // namespace ql::mapi
