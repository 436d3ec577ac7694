#pragma once
// "memora.ddt" on disk. Saving never leaves a half-written file: the text goes to a temporary
// file that is closed and then renamed over the old one. A file that cannot be read, or holds
// records that cannot be read, is kept beside as "memora.ddt.bad" before anything is written.
#include <string>
#include <vector>

#include "reminder/appointment.h"

namespace ql::reminder {

inline constexpr const char* kStoreFileName = "memora.ddt";

// UserDir & "Extras\" & "memora.ddt".
std::string storePath(const std::string& userDir);

struct StoreLoad {
  std::vector<Appointment> appointments;
  bool ok = true;        // false: show message 20 with the detail
  bool writable = true;  // false: the unreadable file could not be put aside and must not be overwritten
  std::string detail;    // path, ", " and the error
};
StoreLoad loadStoreFile(const std::string& path);

// Empty on success, else the detail for message 24 (path, ", " and the system's error text).
std::string saveStoreFile(const std::string& path, const std::vector<Appointment>& appointments);
std::string saveStoreBytes(const std::string& path, const std::string& bytes);

}  // namespace ql::reminder
