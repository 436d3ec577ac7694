/*
 * Tests the record text of an appointment: field order and trimming, the round trip through
 * parseRecord, and the field checks that refuse a record. It also covers how a whole store is
 * split, counted and written back.
 */
#include "reminder/appointment.h"

#include <gtest/gtest.h>

namespace ql::reminder {
namespace {

// An every-1-day rule at 08:00, in the \x03-separated rule text.
const std::string kRule =
    "2\x03"
    "1\x03"
    "3\x03"
    "080000\x03";

// An active recurring appointment using every field; the extras' message and parameter carry
// blanks for extrasText to trim.
Appointment sample() {
  Appointment a;
  a.status = 1;
  a.kind = kRecurring;
  a.title = "Zahnarzt \xe4";
  a.lastRun = "20261201080000";
  a.due = "20261214080000";
  a.rule = kRule;
  a.remaining = 3;
  a.extras = extrasText({"  Nachricht  ", kActionWeb, " http://example.org/ "});
  return a;
}

TEST(Appointment, RecordTextFieldsAndRoundTrip) {
  const Appointment a = sample();
  // Fields in the order status, kind, title, last run, due, rule, remaining and extras, each
  // closed by \x02; inside the extras, \x04 closes each part.
  EXPECT_EQ(recordText(a),
            "1\x02"
            "2\x02"
            "Zahnarzt \xe4\x02"
            "20261201080000\x02"
            "20261214080000\x02" +
                kRule +
                "\x02"
                "3\x02"
                "Nachricht\x04"
                "2\x04"
                "http://example.org/\x04\x02");
  Appointment back;
  ASSERT_TRUE(parseRecord(recordText(a), back));
  EXPECT_EQ(back, a);
  const Extras e = parseExtras(a.extras);
  EXPECT_EQ(e.message, "Nachricht");
  EXPECT_EQ(e.action, kActionWeb);
  EXPECT_EQ(e.parameter, "http://example.org/");
}

// Each text breaks one rule of parseRecord (field count, number format, range, time text or rule)
// and must be refused.
TEST(Appointment, BrokenRecordsAreRefused) {
  const std::string due = "20261214080000";
  const struct {
    const char* why;
    std::string text;
  } bad[] = {
      {"a field missing",
       "1\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02"},
      {"a field too many",
       "1\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02\x02"
           "x\x02"},
      {"last field end missing",
       "1\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02"
           "x"},
      {"status no number",
       "a\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02\x02"},
      {"status 2",
       "2\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02\x02"},
      {"kind 4",
       "1\x02"
       "4\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02\x02"},
      {"kind empty",
       "1\x02\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02\x02"},
      {"remaining negative",
       "1\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "-1\x02\x02"},
      {"remaining with blank",
       "1\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           " 1\x02\x02"},
      {"due empty",
       "1\x02"
       "1\x02"
       "T\x02\x02\x02\x02"
       "0\x02\x02"},
      {"due 12 digits",
       "1\x02"
       "1\x02"
       "T\x02\x02"
       "202612140800\x02\x02"
       "0\x02\x02"},
      {"due no date",
       "1\x02"
       "1\x02"
       "T\x02\x02"
       "20261314080000\x02\x02"
       "0\x02\x02"},
      {"last run broken",
       "1\x02"
       "2\x02"
       "T\x02"
       "2026\x02" +
           due + "\x02" + kRule +
           "\x02"
           "0\x02\x02"},
      {"recurring without rule",
       "1\x02"
       "2\x02"
       "T\x02\x02" +
           due +
           "\x02\x02"
           "0\x02\x02"},
      {"recurring bad rule",
       "1\x02"
       "2\x02"
       "T\x02\x02" +
           due +
           "\x02"
           "2\x03"
           "0\x03"
           "3\x03"
           "080000\x03\x02"
           "0\x02\x02"},
      {"one-time with junk rule",
       "1\x02"
       "1\x02"
       "T\x02\x02" +
           due +
           "\x02"
           "x\x02"
           "0\x02\x02"},
  };
  for (const auto& c : bad) {
    Appointment a;
    EXPECT_FALSE(parseRecord(c.text, a)) << c.why;
  }
  // Kind 3 with status 0 and an empty title, last run and rule is accepted; only recurring
  // appointments need a rule.
  Appointment ok;
  EXPECT_TRUE(
      parseRecord("0\x02"
                  "3\x02\x02\x02" +
                      due +
                      "\x02\x02"
                      "0\x02\x02",
                  ok));
  EXPECT_EQ(ok.kind, kReminder);
  EXPECT_EQ(ok.status, 0);
}

TEST(Appointment, StoreSkipsBrokenRecordsAndEmptyPiecesKeepingTheRest) {
  Appointment a = sample(), b = sample();
  b.kind = kOneTime;
  b.rule.clear();
  b.title = "Zwei";
  // Two empty pieces between \x01 separators, one record of kind 9 and two good records.
  const std::string bytes = recordText(a) + "\x01\x01" +
                            "1\x02"
                            "9\x02"
                            "kaputt\x02\x02\x02\x02"
                            "0\x02\x02\x01" +
                            recordText(b) + "\x01";
  ParsedStore s = parseStore(bytes);
  // Only the kind-9 record counts as rejected, since empty pieces are skipped silently; IDs follow
  // the kept records, 1 and 2.
  EXPECT_EQ(s.rejected, 1u);
  ASSERT_EQ(s.appointments.size(), 2u);
  EXPECT_EQ(s.appointments[0].id, 1);
  EXPECT_EQ(s.appointments[1].id, 2);
  EXPECT_EQ(s.appointments[1].title, "Zwei");
  // Writing closes each record with \x01, so the empty pieces and the bad record are gone from the
  // output.
  EXPECT_EQ(storeBytes(s.appointments), recordText(a) + "\x01" + recordText(b) + "\x01");
  EXPECT_TRUE(parseStore("").appointments.empty());
}

}  // namespace
}  // namespace ql::reminder
