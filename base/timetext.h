#pragma once
// Times as the client writes them in texts and logs.
#include <string>

namespace ql {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "dd.mm.yyyy hh:mm:ss", as in the modules' log files.
std::string logTimeText(const LocalTime& t);

// "yyyymmddhhmmss", compared as text.
std::string timeText14(const LocalTime& t);

}  // namespace ql
