/*
 * Holds the appointment list in memory and carries out each change to it, writing the whole store
 * through the host after adds, edits, deletes and settled runs. The once-a-second tick turns a new
 * minute into a due check. That check walks the list, sends active due appointments to memshow and
 * then settles them. Checks wait while a dialog is open, and rerun when asked for during a check
 * or an execute. Because sending may let messages through, each walk and execute works from IDs
 * and looks every appointment up again before touching it.
 */
#include "reminder/scheduler.h"

#include <algorithm>

#include "reminder/calendar.h"
#include "reminder/due_rules.h"
#include "reminder/memora_texts.h"

namespace ql::reminder {
namespace {

// Cuts the 14-digit time text to its first 12 digits, so 20261214083005 gives 202612140830 and two
// ticks in the same minute compare equal.
std::string minuteText(const LocalTime& t) { return timeText14(t).substr(0, 12); }

}  // namespace

// IDs restart at 1 on every load, whatever IDs the stored records held, and the freshly loaded
// list counts as unchanged.
void Scheduler::load(std::vector<Appointment> appointments) {
  list_ = std::move(appointments);
  long id = 0;
  for (Appointment& a : list_) a.id = ++id;
  changed_ = false;
}

const Appointment* Scheduler::find(long id) const {
  auto it = std::find_if(list_.begin(), list_.end(), [id](const Appointment& a) { return a.id == id; });
  return it == list_.end() ? nullptr : &*it;
}

Appointment* Scheduler::findMutable(long id) { return const_cast<Appointment*>(find(id)); }

// Example: ticks at 08:30:05 and 08:30:06 give the same minute text, so the second returns false
// unless a check is still pending.
bool Scheduler::tick() {
  const std::string minute = minuteText(clock_.now());
  const bool newMinute = minute != lastMinute_;
  if (!newMinute && !pending_) return false;
  lastMinute_ = minute;
  // The minute is recorded before deferring, so later ticks in it return false while pending_
  // alone carries the check forward.
  if (dialogOpen_) {
    pending_ = true;
    return newMinute;
  }
  pending_ = false;
  dueCheck();
  return newMinute;
}

void Scheduler::dueCheck() {
  // A call made while sending lets messages through lands here; it only flags a rerun, which the
  // outer loop or executeNow picks up.
  if (checking_ || executing_) {
    checkAgain_ = true;
    return;
  }
  checking_ = true;
  do {
    checkAgain_ = false;
    walk();
  } while (checkAgain_);
  checking_ = false;
}

void Scheduler::walk() {
  const LocalTime now = clock_.now();
  const std::string nowText = timeText14(now);
  bool moved = false, sent = false;
  // IDs are copied first because settle erases from list_ and the list may change during sending,
  // which would invalidate an iterator over it.
  std::vector<long> ids;
  for (const Appointment& a : list_) ids.push_back(a.id);
  for (long id : ids) {
    const Appointment* a = find(id);
    // Due texts are fixed-width digit strings, so string order is time order; inactive due
    // appointments are settled without being sent.
    if (!a || a->due > nowText) continue;
    if (a->status == 1) {
      std::string detail;
      if (!host_.sendToShow(recordText(*a), detail)) {
        host_.showMessage(kRunFailed, detail);
        checkAgain_ = false;  // it stays due and is tried again at the next minute
        break;
      }
      sent = true;
    }
    settle(id, now);
    moved = true;
  }
  if (moved) {
    changed_ = true;
    save();
    host_.appointmentsChanged();
  }
  if (sent) host_.playSound();
}

// Non-recurring appointments go. A recurring one with remaining 0 runs without end; otherwise
// remaining counts down, so 3 becomes 2 and stays, while 1 becomes 0 and goes. A survivor gets
// lastRun and its next due time from its rule.
void Scheduler::settle(long id, const LocalTime& now) {
  Appointment* a = findMutable(id);
  if (!a) return;  // deleted while memshow was being reached
  bool drop = a->kind != kRecurring;
  if (!drop && a->remaining > 0) drop = --a->remaining == 0;
  if (!drop) {
    if (auto rule = parseRule(a->rule)) {
      a->lastRun = timeText14(now);
      a->due = nextDue(*rule, now);
    } else {
      drop = true;  // cannot fall due again
    }
  }
  // The index is the pointer's offset into the vector's storage.
  if (drop) list_.erase(list_.begin() + (a - list_.data()));
  changed_ = true;
}

bool Scheduler::processQueue() {
  // False tells the caller to retry later; true is returned even when no record was added.
  if (dialogOpen_ || busy()) return false;
  bool added = false;
  while (!queue_.empty()) {
    std::string record = std::move(queue_.front());
    queue_.pop_front();
    Appointment a;
    if (!record.empty() && record.back() == kRecordEnd) record.pop_back();
    if (!parseRecord(record, a)) continue;  // never an appointment that falls due at once or never
    if (list_.size() >= kMaxAppointments) {
      host_.showMessage(kTooMany, {});
      continue;
    }
    // The new ID is one above the largest, so with IDs 1, 2 and 5 the record gets 6; deleted IDs
    // are not reused.
    long top = 0;
    for (const Appointment& b : list_) top = std::max(top, b.id);
    a.id = top + 1;
    list_.push_back(std::move(a));
    added = true;
  }
  if (added) {
    changed_ = true;
    save();
    host_.appointmentsChanged();
  }
  return true;
}

bool Scheduler::executeNow(const std::vector<long>& ids) {
  if (busy()) return false;
  // While executing_ is set, a due check called from within sending only sets checkAgain_, and
  // that check is run at the end.
  executing_ = true;
  const LocalTime now = clock_.now();
  bool moved = false, sent = false;
  for (long id : ids) {
    const Appointment* a = find(id);
    if (!a) continue;
    std::string detail;
    if (!host_.sendToShow(recordText(*a), detail)) {
      host_.showMessage(kRunFailed, detail);
      break;
    }
    sent = true;
    settle(id, now);
    moved = true;
  }
  executing_ = false;
  if (moved) {
    save();
    host_.appointmentsChanged();
  }
  if (sent) host_.playSound();
  if (checkAgain_) dueCheck();
  return true;
}

void Scheduler::remove(const std::vector<long>& ids) {
  const auto before = list_.size();
  std::erase_if(list_, [&](const Appointment& a) { return std::find(ids.begin(), ids.end(), a.id) != ids.end(); });
  // Nothing matched, so there is no save and no host update.
  if (list_.size() == before) return;
  changed_ = true;
  save();
  host_.appointmentsChanged();
}

long Scheduler::add(Appointment a) {
  if (list_.size() >= kMaxAppointments) {
    host_.showMessage(kTooMany, {});
    return 0;
  }
  long top = 0;
  for (const Appointment& b : list_) top = std::max(top, b.id);
  a.id = top + 1;
  list_.push_back(std::move(a));
  changed_ = true;
  save();
  host_.appointmentsChanged();
  return list_.back().id;
}

bool Scheduler::replace(long id, Appointment a) {
  Appointment* old = findMutable(id);
  if (!old) {
    host_.showMessage(kWrongAppointment, {});
    return false;
  }
  a.id = id;
  *old = std::move(a);
  changed_ = true;
  save();
  host_.appointmentsChanged();
  return true;
}

// No save here; changed_ lets saveIfChanged or the next save write the flipped status.
void Scheduler::toggleStatus(const std::vector<long>& ids) {
  for (long id : ids)
    if (Appointment* a = findMutable(id)) {
      a->status = a->status == 1 ? 0 : 1;
      changed_ = true;
    }
}

// changed_ is cleared only after a successful write, so a failed one is attempted again by
// saveIfChanged.
void Scheduler::save() {
  std::string detail;
  if (host_.writeStore(storeBytes(list_), detail))
    changed_ = false;
  else
    host_.showMessage(kStoreSaveFailed, detail);
}

bool Scheduler::saveIfChanged() {
  if (changed_) save();
  return !changed_;
}

std::size_t Scheduler::activeCount() const {
  return static_cast<std::size_t>(
      std::count_if(list_.begin(), list_.end(), [](const Appointment& a) { return a.status == 1; }));
}

// Only appointments strictly after now count. Because the texts are fixed width, < and > compare
// times. An empty next means none found yet.
std::string Scheduler::nextActiveDue() const {
  const std::string now = timeText14(clock_.now());
  std::string next;
  for (const Appointment& a : list_)
    if (a.status == 1 && a.due > now && (next.empty() || a.due < next)) next = a.due;
  return next;
}

bool Scheduler::activeDueBeforeTomorrow() const {
  // Example: now 14 December 2026 10:30 gives 20261215000000; active appointments already past due
  // count too.
  const std::string tomorrow = timeText14(addDays(clock_.now(), 1)).substr(0, 8) + "000000";
  return std::any_of(list_.begin(), list_.end(),
                     [&](const Appointment& a) { return a.status == 1 && a.due < tomorrow; });
}

}  // namespace ql::reminder
