#pragma once
// The appointment record and the file "memora.ddt": records each followed by character 1, their
// eight fields each followed by character 2, longs as decimal text.
#include <string>
#include <string_view>
#include <vector>

namespace ql::reminder {

inline constexpr char kRecordEnd = '\x01';
inline constexpr char kFieldEnd = '\x02';
inline constexpr char kExtrasSeparator = '\x04';

inline constexpr std::size_t kMaxAppointments = 5001;
inline constexpr std::size_t kMaxTextLength = 2000;  // title, message, action parameter

enum Kind { kOneTime = 1, kRecurring = 2, kReminder = 3 };
enum Action { kActionNone = 0, kActionMail = 1, kActionWeb = 2, kActionProgram = 3 };

struct Appointment {
  long id = 0;  // in memory only
  long status = 1;
  long kind = kOneTime;
  std::string title;
  std::string lastRun;  // "yyyymmddhhmmss" or empty
  std::string due;      // "yyyymmddhhmmss"
  std::string rule;     // empty for kinds 1 and 3
  long remaining = 0;   // recurring: times still to fall due, 0 = without end
  std::string extras;
  bool operator==(const Appointment&) const = default;
};

struct Extras {
  std::string message;
  int action = kActionNone;
  std::string parameter;
};
std::string extrasText(const Extras& extras);  // message and parameter trimmed
Extras parseExtras(std::string_view text);

// The record as stored and as sent to memshow: the fields with their ends, no record end.
std::string recordText(const Appointment& a);

// Reads one record. Records with a field missing, a long that is no number or out of range, an
// unknown kind, a due or last-run text that is no date-time of 14 digits, or a recurring rule that
// cannot be read are refused: they would fall due at once or never.
bool parseRecord(std::string_view text, Appointment& out);

struct ParsedStore {
  std::vector<Appointment> appointments;  // IDs 1..n in file order
  std::size_t rejected = 0;               // records refused by parseRecord
};
ParsedStore parseStore(std::string_view bytes);
std::string storeBytes(const std::vector<Appointment>& appointments);

}  // namespace ql::reminder
