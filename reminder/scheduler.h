#pragma once
// The appointments in memory and everything that changes them: the due check of the minute
// timer, records handed back by memshow, execute now, delete, new, edit and the status toggle.
// One thread; sending to memshow may let messages through, so every step finds its appointment
// again by ID afterwards, and a due check asked for while one runs follows it.
#include <deque>
#include <string>
#include <vector>

#include "base/clock.h"
#include "reminder/appointment.h"

namespace ql::reminder {

class SchedulerHost {
 public:
  virtual ~SchedulerHost() = default;
  // Hands the record to memshow, starting it when needed; false and the detail text on failure.
  virtual bool sendToShow(const std::string& record, std::string& detail) = 0;
  // Writes the whole store; false and the detail text on failure.
  virtual bool writeStore(const std::string& bytes, std::string& detail) = 0;
  // One of Memora's numbered messages, with its detail (may be empty).
  virtual void showMessage(int text, const std::string& detail) = 0;
  // After reminders went out.
  virtual void playSound() = 0;
  // The appointments changed: rows, sort order and status line are to be renewed.
  virtual void appointmentsChanged() = 0;
};

class Scheduler {
 public:
  Scheduler(SchedulerHost& host, const Clock& clock) : host_(host), clock_(clock) {}

  // The store as loaded; IDs are given anew, 1..n.
  void load(std::vector<Appointment> appointments);
  const std::vector<Appointment>& appointments() const { return list_; }
  const Appointment* find(long id) const;
  bool changed() const { return changed_; }

  // While the new or edit dialog is open, checks and handed-back records wait.
  void setDialogOpen(bool open) { dialogOpen_ = open; }
  bool dialogOpen() const { return dialogOpen_; }
  bool busy() const { return checking_ || executing_; }

  // The 1000 ms tick: true when the minute changed since the last tick (the caption shows it).
  // Runs the due check on a new minute or a pending one.
  bool tick();
  // Sends what is due and moves it on. Asked for while one runs, it runs again afterwards.
  void dueCheck();
  bool checkPending() const { return pending_; }

  // A record memshow handed back (dwData 202); it waits in the queue.
  void handBack(std::string record) { queue_.push_back(std::move(record)); }
  bool queueEmpty() const { return queue_.empty(); }
  // Turns the queue into new appointments; false when it has to wait (dialog open or a check
  // sending) and is to be tried again.
  bool processQueue();

  // Sends the appointments regardless of status and due time, then moves them on as the due
  // check does. Stops at the first that cannot be sent. False when busy sending already.
  bool executeNow(const std::vector<long>& ids);
  void remove(const std::vector<long>& ids);
  // A new appointment gets the highest ID + 1; 0 (and message 76) at the limit.
  long add(Appointment a);
  // The edited record keeps its ID; false (and message 80) when it is gone.
  bool replace(long id, Appointment a);
  // Flips the status of each; written at the next change or at exit.
  void toggleStatus(const std::vector<long>& ids);

  // Writes the file when something changed; false after a failed write (message 24 shown).
  bool saveIfChanged();

  // Status line and "/autoclose".
  std::size_t activeCount() const;
  // Due time of the earliest active appointment not yet due; empty when none.
  std::string nextActiveDue() const;
  // Whether an active appointment falls due before tomorrow 00:00:00.
  bool activeDueBeforeTomorrow() const;

 private:
  Appointment* findMutable(long id);
  // Step 4 of the due check: one-time and reminders go, recurring ones move on.
  void settle(long id, const LocalTime& now);
  void save();
  void walk();

  SchedulerHost& host_;
  const Clock& clock_;
  std::vector<Appointment> list_;
  std::deque<std::string> queue_;
  std::string lastMinute_;
  bool changed_ = false;
  bool dialogOpen_ = false;
  bool pending_ = false;
  bool checking_ = false;
  bool checkAgain_ = false;
  bool executing_ = false;
};

}  // namespace ql::reminder
