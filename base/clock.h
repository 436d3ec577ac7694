#pragma once
// The local time behind an interface, so that runs and their tests can fix it.
#include "base/timetext.h"

namespace ql {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  LocalTime now() const override;
};

}  // namespace ql
