/*
 * Gives the moment written in the clock file when the file can be read and parses, reading it anew
 * on each call; otherwise gives the system clock's time.
 */
#include "reminder/file_clock.h"

#include "base/files.h"
#include "base/text.h"
#include "reminder/calendar.h"

namespace ql::reminder {

LocalTime FileClock::now() const {
  if (!path_.empty()) {
    const FileReadResult r = readWholeFile(path_);
    if (r.ok)
      if (auto t = parseTime14(trim(r.bytes))) return *t;
  }
  return system_.now();
}

}  // namespace ql::reminder
