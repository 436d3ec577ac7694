/*
 * Tests the reminder Scheduler against a clock that only moves when a test sets it and a fake host
 * that records every send, message, store write and sound. Each test builds a Fixture, loads
 * appointments, drives dueCheck, tick, processQueue or an editing call, then compares the sent
 * records (parsed back into titles), the titles left in the scheduler and the host's counters. The
 * host's duringSend hook runs inside the first send, in place of calls that reach the scheduler
 * while it waits for a send, so reentry and edits made mid-send can be checked. Store writes are
 * checked against storeBytes of the scheduler's current list.
 */
#include "reminder/scheduler.h"

#include <gtest/gtest.h>

#include <functional>

#include "reminder/calendar.h"
#include "reminder/memora_texts.h"

namespace ql::reminder {
namespace {

// Returns t unchanged; tests move time by assigning t, or only t.second, between calls.
class FixedClock : public Clock {
 public:
  // kNow below is this moment as 14 digits; kPast is 30 seconds earlier and kFuture 30 seconds
  // later.
  LocalTime t{2026, 12, 14, 10, 0, 30};  // a Monday
  LocalTime now() const override { return t; }
};

// Records each call instead of acting on it; sendFails and writeFails make the calls report
// failure with a detail text and record nothing.
class FakeHost : public SchedulerHost {
 public:
  std::vector<std::string> sent;
  std::vector<int> messages;
  std::vector<std::string> written;
  int sounds = 0, changes = 0;
  bool sendFails = false, writeFails = false;
  std::function<void()> duringSend;  // what the message loop might run while memshow starts

  bool sendToShow(const std::string& record, std::string& detail) override {
    if (duringSend) {
      auto f = std::move(duringSend);
      f();
    }
    // The hook has already run by this point, so a failing send still lets a test act from inside
    // it.
    if (sendFails) {
      detail = "kein memshow";
      return false;
    }
    sent.push_back(record);
    return true;
  }
  bool writeStore(const std::string& bytes, std::string& detail) override {
    if (writeFails) {
      detail = "voll";
      return false;
    }
    written.push_back(bytes);
    return true;
  }
  void showMessage(int text, const std::string&) override { messages.push_back(text); }
  void playSound() override { ++sounds; }
  void appointmentsChanged() override { ++changes; }
};

// The rule given to every recurring appointment from make; the table test expects it to move such
// an appointment to 08:00 on the following day.
const std::string kDaily =
    "2\x03"
    "1\x03"
    "3\x03"
    "080000\x03";

// No id is set here; the tests rely on load numbering the list from 1 in order, for example
// find(2) after loading a, b, c is b.
Appointment make(const std::string& title, long status, long kind, const std::string& due, long remaining = 0) {
  Appointment a;
  a.title = title;
  a.status = status;
  a.kind = kind;
  a.due = due;
  a.remaining = remaining;
  if (kind == kRecurring) a.rule = kDaily;
  return a;
}

// clock and host are declared before s, so both exist before the Scheduler that is built on them.
struct Fixture {
  FixedClock clock;
  FakeHost host;
  Scheduler s{host, clock};
  std::vector<std::string> titles() const {
    std::vector<std::string> t;
    for (const auto& a : s.appointments()) t.push_back(a.title);
    return t;
  }
  // Each record is parsed back; one that parseRecord rejects fails the test but still adds a
  // title, so the list lengths stay comparable.
  std::vector<std::string> sentTitles() const {
    std::vector<std::string> t;
    for (const auto& r : host.sent) {
      Appointment a;
      EXPECT_TRUE(parseRecord(r, a));
      t.push_back(a.title);
    }
    return t;
  }
};

const std::string kPast = "20261214100000", kNow = "20261214100030", kFuture = "20261214100100";

// Each case gets a fresh fixture with a single appointment, so one due check shows what happens to
// that one appointment alone.
TEST(DueCheck, TableOfAppointments) {
  using V = std::vector<std::string>;
  const struct {
    const char* why;
    Appointment a;
    V sent;
    V left;          // titles left
    long remaining;  // of the recurring one left, when one is
  } cases[] = {
      {"active one-time due", make("a", 1, kOneTime, kPast), V{"a"}, V{}, 0},
      {"due at this very second", make("a", 1, kOneTime, kNow), V{"a"}, V{}, 0},
      {"not yet due", make("a", 1, kOneTime, kFuture), V{}, V{"a"}, 0},
      {"inactive one-time goes silently", make("a", 0, kOneTime, kPast), V{}, V{}, 0},
      {"reminder due", make("a", 1, kReminder, kPast), V{"a"}, V{}, 0},
      {"recurring without end", make("a", 1, kRecurring, kPast, 0), V{"a"}, V{"a"}, 0},
      {"recurring once more", make("a", 1, kRecurring, kPast, 1), V{"a"}, V{}, 0},
      {"recurring twice more", make("a", 1, kRecurring, kPast, 2), V{"a"}, V{"a"}, 1},
      {"inactive recurring moves on", make("a", 0, kRecurring, kPast, 0), V{}, V{"a"}, 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.s.load({c.a});
    f.s.dueCheck();
    EXPECT_EQ(f.sentTitles(), c.sent) << c.why;
    EXPECT_EQ(f.titles(), c.left) << c.why;
    // One sound per check when anything was sent, not one per record.
    EXPECT_EQ(f.host.sounds, c.sent.empty() ? 0 : 1) << c.why;
    // Fixed-width digit strings compare like the times they hold, so this is true for kPast and
    // kNow: any appointment due at or before now, whether sent or dropped silently, leads to
    // exactly one store write.
    const bool moved = c.a.due <= kNow;
    EXPECT_EQ(f.host.written.size(), moved ? 1u : 0u) << c.why;
    // For a kept recurring appointment the count goes down by one unless it was 0: 2 becomes 1, 1
    // removes it, 0 never ends.
    if (!c.left.empty() && c.a.kind == kRecurring) {
      const Appointment& left = f.s.appointments()[0];
      EXPECT_EQ(left.remaining, c.remaining) << c.why;
      EXPECT_EQ(left.lastRun, kNow) << c.why;
      EXPECT_EQ(left.due, "20261215080000") << c.why;  // daily at 08:00 from now
    }
    if (moved) {
      EXPECT_EQ(f.host.written.back(), storeBytes(f.s.appointments())) << c.why;
      // A successful write clears the changed flag.
      EXPECT_FALSE(f.s.changed()) << c.why;
    }
  }
}

// a, c and f are sent and removed, d is recurring and stays, e is inactive and goes unsent, b is
// not due; all of this costs one write and one sound.
TEST(DueCheck, SeveralDueAtOnceInArrayOrderWithRemovalsBetween) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, kPast), make("b", 1, kOneTime, kFuture), make("c", 1, kOneTime, kPast),
            make("d", 1, kRecurring, kPast), make("e", 0, kOneTime, kPast), make("f", 1, kReminder, kPast)});
  f.s.dueCheck();
  EXPECT_EQ(f.sentTitles(), (std::vector<std::string>{"a", "c", "d", "f"}));
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(f.host.written.size(), 1u);
  EXPECT_EQ(f.host.sounds, 1);
}

// The inactive a is dropped before b's send fails; the walk then stops, so c is not tried, and one
// kRunFailed message is shown.
TEST(DueCheck, FailedSendStopsTheWalkAndKeepsItDue) {
  Fixture f;
  f.s.load({make("a", 0, kOneTime, kPast), make("b", 1, kOneTime, kPast), make("c", 1, kOneTime, kPast)});
  f.host.sendFails = true;
  f.s.dueCheck();
  EXPECT_EQ(f.host.messages, std::vector<int>{kRunFailed});
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"b", "c"}));  // the silent one before went
  EXPECT_EQ(f.host.sounds, 0);
  f.host.sendFails = false;
  f.s.dueCheck();
  EXPECT_TRUE(f.titles().empty());
}

// tick returns true on a new minute, the first tick included; while the dialog is open the check
// is only marked pending.
TEST(DueCheck, WaitsWhileTheDialogIsOpenAndRunsWithinASecondAfter) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, kPast)});
  f.s.setDialogOpen(true);
  EXPECT_TRUE(f.s.tick());  // first tick: a new minute, but the dialog is open
  EXPECT_TRUE(f.s.checkPending());
  EXPECT_TRUE(f.host.sent.empty());
  f.clock.t.second = 31;
  // Same minute and the dialog still open: the pending check stays held.
  EXPECT_FALSE(f.s.tick());
  EXPECT_TRUE(f.host.sent.empty());
  f.s.setDialogOpen(false);
  f.clock.t.second = 32;  // same minute: only the pending check runs
  EXPECT_FALSE(f.s.tick());
  EXPECT_EQ(f.sentTitles(), std::vector<std::string>{"a"});
  EXPECT_FALSE(f.s.checkPending());
}

// At 10:00:30 the check runs but a, due 10:01:00, is not yet due; 10:00:59 is the same minute and
// returns false.
TEST(DueCheck, RunsOncePerMinuteOnTheTick) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, kFuture)});
  EXPECT_TRUE(f.s.tick());
  EXPECT_TRUE(f.host.sent.empty());
  f.clock.t.second = 59;
  EXPECT_FALSE(f.s.tick());
  f.clock.t = {2026, 12, 14, 10, 1, 0};
  EXPECT_TRUE(f.s.tick());
  EXPECT_EQ(f.sentTitles(), std::vector<std::string>{"a"});
}

// The nested tick returns true yet sends nothing; its check runs after the outer one ends, when
// the clock reads 10:01:05, so c is sent and a and b are not sent again.
TEST(DueCheck, ReentryWhileMemshowStartsRunsAfterwardsWithoutSendingTwice) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, kPast), make("b", 1, kOneTime, kPast), make("c", 1, kOneTime, kFuture)});
  // while the first send waits for memshow, the timer fires again in a new minute
  f.host.duringSend = [&] {
    f.clock.t = {2026, 12, 14, 10, 1, 5};
    EXPECT_TRUE(f.s.tick());
    EXPECT_TRUE(f.host.sent.empty());  // nothing went out from inside the wait
  };
  f.s.dueCheck();
  EXPECT_EQ(f.sentTitles(), (std::vector<std::string>{"a", "b", "c"}));  // c fell due and went in the rerun
  EXPECT_TRUE(f.titles().empty());
}

// a has id 1 and b id 2. After a's send the scheduler looks up id 1 again and applies the
// recurring step to the edited a2, so its 5 becomes 4; the removed b is not sent.
TEST(DueCheck, AppointmentDeletedOrEditedDuringTheSendIsFoundByItsId) {
  Fixture f;
  f.s.load({make("a", 1, kRecurring, kPast, 0), make("b", 1, kOneTime, kPast)});
  f.host.duringSend = [&] {
    f.s.remove({2});
    Appointment edited = make("a2", 1, kRecurring, kPast, 5);
    f.s.replace(1, edited);
  };
  f.s.dueCheck();
  EXPECT_EQ(f.sentTitles(), std::vector<std::string>{"a"});
  ASSERT_EQ(f.titles(), std::vector<std::string>{"a2"});
  EXPECT_EQ(f.s.appointments()[0].remaining, 4);
}

// One readable record and two the scheduler rejects are queued; only the readable one becomes an
// appointment.
TEST(Queue, HandedBackRecordsBecomeAppointmentsWithNewIds) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, kFuture)});
  f.s.handBack(recordText(make("r", 1, kReminder, "20261214101500")));
  f.s.handBack(
      "1\x02"
      "3\x02"
      "kaputt\x02\x02"
      "2026\x02\x02"
      "0\x02\x02");  // due not 14 digits
  f.s.handBack(
      "1\x02"
      "x\x02");
  f.s.setDialogOpen(true);
  // With the dialog open the queue is left untouched and false is returned.
  EXPECT_FALSE(f.s.processQueue());
  f.s.setDialogOpen(false);
  EXPECT_TRUE(f.s.processQueue());
  EXPECT_TRUE(f.s.queueEmpty());
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"a", "r"}));
  // The new appointment gets the highest id plus one, here 2, not the id its record carried.
  EXPECT_EQ(f.s.appointments()[1].id, 2);
  EXPECT_EQ(f.s.appointments()[1].kind, kReminder);
  EXPECT_EQ(f.host.written.size(), 1u);
}

// A queue run started from inside a send returns false and keeps the record for the next run.
TEST(Queue, WaitsWhileACheckSendsAndStopsAtTheLimit) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, kPast)});
  bool processedInside = true;
  f.host.duringSend = [&] {
    f.s.handBack(recordText(make("r", 1, kReminder, kFuture)));
    processedInside = f.s.processQueue();
  };
  f.s.dueCheck();
  EXPECT_FALSE(processedInside);
  EXPECT_TRUE(f.s.processQueue());
  EXPECT_EQ(f.titles(), std::vector<std::string>{"r"});

  // At kMaxAppointments a handed-back record is dropped with kTooMany; processQueue still reports
  // the queue as handled, and add returns 0.
  std::vector<Appointment> full(kMaxAppointments, make("x", 1, kOneTime, kFuture));
  f.s.load(full);
  f.s.handBack(recordText(make("r", 1, kReminder, kFuture)));
  EXPECT_TRUE(f.s.processQueue());
  EXPECT_EQ(f.host.messages, std::vector<int>{kTooMany});
  EXPECT_EQ(f.s.appointments().size(), kMaxAppointments);
  EXPECT_EQ(f.s.add(make("y", 1, kOneTime, kFuture)), 0);
}

// executeNow sends the given ids even when inactive or not due: one-time a is removed, recurring b
// goes from 2 to 1, and one sound plays.
TEST(Operations, ExecuteNowDeleteNewEditToggle) {
  Fixture f;
  f.s.load({make("a", 0, kOneTime, kFuture), make("b", 1, kRecurring, kFuture, 2), make("c", 1, kOneTime, kFuture)});
  EXPECT_TRUE(f.s.executeNow({1, 2}));
  EXPECT_EQ(f.sentTitles(), (std::vector<std::string>{"a", "b"}));  // regardless of status and time
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(f.s.find(2)->remaining, 1);
  EXPECT_EQ(f.host.sounds, 1);

  EXPECT_EQ(f.s.add(make("d", 1, kOneTime, kFuture)), 4);  // highest ID + 1
  EXPECT_TRUE(f.s.replace(3, make("c2", 1, kOneTime, kFuture)));
  EXPECT_EQ(f.s.find(3)->title, "c2");
  // An unknown id fails with kWrongAppointment and changes nothing.
  EXPECT_FALSE(f.s.replace(9, make("z", 1, kOneTime, kFuture)));
  EXPECT_EQ(f.host.messages, std::vector<int>{kWrongAppointment});

  const auto writes = f.host.written.size();
  // Toggling turns status 1 into 0 and only marks the list changed.
  f.s.toggleStatus({3, 4});
  EXPECT_EQ(f.s.find(3)->status, 0);
  EXPECT_EQ(f.s.find(4)->status, 0);
  EXPECT_TRUE(f.s.changed());
  EXPECT_EQ(f.host.written.size(), writes);  // written at the next change or at exit
  EXPECT_TRUE(f.s.saveIfChanged());
  EXPECT_EQ(f.host.written.size(), writes + 1);

  f.s.remove({2, 4});
  EXPECT_EQ(f.titles(), std::vector<std::string>{"c2"});
  // remove writes the store at once.
  EXPECT_EQ(f.host.written.back(), storeBytes(f.s.appointments()));
}

// A failed write shows kStoreSaveFailed and keeps the changed flag set, so saveIfChanged can write
// the change later.
TEST(Operations, FailedWriteKeepsTheChangeForTheNextTry) {
  Fixture f;
  f.s.load({});
  f.host.writeFails = true;
  f.s.add(make("a", 1, kOneTime, kFuture));
  EXPECT_EQ(f.host.messages, std::vector<int>{kStoreSaveFailed});
  EXPECT_TRUE(f.s.changed());
  f.host.writeFails = false;
  EXPECT_TRUE(f.s.saveIfChanged());
  EXPECT_EQ(f.host.written.size(), 1u);
}

// activeCount counts a, c and d, d included though it is already due; b is inactive.
TEST(StatusLine, CountNextAndAutoclose) {
  Fixture f;
  f.s.load({make("a", 1, kOneTime, "20261216080000"), make("b", 0, kOneTime, "20261214120000"),
            make("c", 1, kOneTime, "20261215090000"), make("d", 1, kOneTime, kPast)});
  EXPECT_EQ(f.s.activeCount(), 3u);
  EXPECT_EQ(f.s.nextActiveDue(), "20261215090000");  // the due one and the inactive one do not count
  // Only the already-due d is active before the 15th; c, due on the 15th, does not count.
  EXPECT_TRUE(f.s.activeDueBeforeTomorrow());
  f.s.load({make("a", 1, kOneTime, "20261216080000"), make("b", 0, kOneTime, "20261214120000")});
  // b is due today but inactive, so it does not count.
  EXPECT_FALSE(f.s.activeDueBeforeTomorrow());
  f.s.load({make("a", 1, kOneTime, "20261214235959")});
  EXPECT_TRUE(f.s.activeDueBeforeTomorrow());
}

}  // namespace
}  // namespace ql::reminder
