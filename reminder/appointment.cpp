#include "reminder/appointment.h"

#include "base/text.h"
#include "reminder/calendar.h"
#include "reminder/due_rules.h"

namespace ql::reminder {
namespace {

// A long as the file holds it: decimal digits only, small enough for a 32-bit long.
bool readLong(std::string_view s, long& out) {
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string extrasText(const Extras& e) {
  const char sep = kExtrasSeparator;
  return trim(e.message) + sep + std::to_string(e.action) + sep + trim(e.parameter) + sep;
}

Extras parseExtras(std::string_view text) {
  Extras e;
  std::vector<std::string> parts = split(text, kExtrasSeparator);
  if (parts.size() > 0) e.message = parts[0];
  if (parts.size() > 1) {
    long action = 0;
    if (readLong(parts[1], action) && action <= kActionProgram) e.action = static_cast<int>(action);
  }
  if (parts.size() > 2) e.parameter = parts[2];
  return e;
}

std::string recordText(const Appointment& a) {
  std::string r;
  for (const std::string& field : {std::to_string(a.status), std::to_string(a.kind), a.title, a.lastRun, a.due, a.rule,
                                   std::to_string(a.remaining), a.extras}) {
    r += field;
    r += kFieldEnd;
  }
  return r;
}

bool parseRecord(std::string_view text, Appointment& out) {
  if (text.empty() || text.back() != kFieldEnd) return false;
  const std::vector<std::string> f = split(text.substr(0, text.size() - 1), kFieldEnd);
  if (f.size() != 8) return false;
  Appointment a;
  if (!readLong(f[0], a.status) || a.status > 1) return false;
  if (!readLong(f[1], a.kind) || a.kind < kOneTime || a.kind > kReminder) return false;
  if (!readLong(f[6], a.remaining)) return false;
  a.title = f[2];
  a.lastRun = f[3];
  a.due = f[4];
  a.rule = f[5];
  a.extras = f[7];
  if (!parseTime14(a.due)) return false;
  if (!a.lastRun.empty() && !parseTime14(a.lastRun)) return false;
  if (a.kind == kRecurring ? !parseRule(a.rule) : !a.rule.empty()) return false;
  a.id = out.id;
  out = a;
  return true;
}

ParsedStore parseStore(std::string_view bytes) {
  ParsedStore s;
  for (const std::string& piece : split(bytes, kRecordEnd)) {
    if (piece.empty()) continue;
    Appointment a;
    if (!parseRecord(piece, a)) {
      ++s.rejected;
      continue;
    }
    a.id = static_cast<long>(s.appointments.size()) + 1;
    s.appointments.push_back(std::move(a));
  }
  return s;
}

std::string storeBytes(const std::vector<Appointment>& appointments) {
  std::string bytes;
  for (const Appointment& a : appointments) {
    bytes += recordText(a);
    bytes += kRecordEnd;
  }
  return bytes;
}

}  // namespace ql::reminder
