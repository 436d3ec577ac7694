#pragma once
// The present moment for Memora: the system's, unless a file names it (a test moves time
// forward by writing "yyyymmddhhmmss" there instead of waiting for the minute to turn).
#include <string>

#include "base/clock.h"

namespace ql::reminder {

class FileClock final : public Clock {
 public:
  explicit FileClock(std::string path) : path_(std::move(path)) {}
  // The time in the file when it holds a valid one, else the system's.
  LocalTime now() const override;

 private:
  std::string path_;
  SystemClock system_;
};

}  // namespace ql::reminder
