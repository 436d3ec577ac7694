#include "transport/net_stat.h"

#include <gtest/gtest.h>

#include "transport/tests/temp_dir.h"

namespace ql::transport {
namespace {

TEST(TransportNetStat, RecordLayoutIsLittleEndianByteForByte) {
  NetStatRecord r{netStatDate(2026, 12, 12), "Anna", 3, -2};
  std::string bytes;
  appendNetStatRecord(bytes, r);
  const std::string expected("\x5C\x29\x35\x01"  // 20261212 = 0x0135295C
                             "Anna    "
                             "\x03\x00"
                             "\xFE\xFF",
                             16);
  EXPECT_EQ(bytes, expected);
  auto back = parseNetStat(bytes + std::string("\x01\x02\x03", 3));  // a cut record is no record
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].date, 20261212);
  EXPECT_EQ(back[0].name, "Anna    ");
  EXPECT_EQ(back[0].sent, 3);
  EXPECT_EQ(back[0].received, -2);
}

TEST(TransportNetStat, AddsToTodaysRecordOfTheAccount) {
  const int today = 20261212;
  std::vector<NetStatRecord> records = {
      {20261211, "Anna    ", 1, 1},
      {today, "Anna    ", 2, 5},
      {today, "Bernd   ", 0, 1},
      {20261213, "Anna    ", 9, 9},  // a later date (clock set back) is passed over
  };
  addNetStat(records, today, "ANNA", NetStatCount::Received, 4);
  addNetStat(records, today, "anna", NetStatCount::Sent, 1);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].received, 9);
  EXPECT_EQ(records[1].sent, 3);
  EXPECT_EQ(records[0].received, 1);
  EXPECT_EQ(records[3].received, 9);

  // a new account of the day gets a record of its own; the other field is 0
  addNetStat(records, today, "Carla", NetStatCount::Sent, 2);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[4].date, today);
  EXPECT_EQ(records[4].name, "Carla   ");
  EXPECT_EQ(records[4].sent, 2);
  EXPECT_EQ(records[4].received, 0);
}

TEST(TransportNetStat, SearchStopsAtAnEarlierDay) {
  // today's record of the account sits before an earlier day's: it is not found, a new one follows
  std::vector<NetStatRecord> records = {{20261212, "Anna    ", 0, 1}, {20261211, "Bernd   ", 0, 1}};
  addNetStat(records, 20261212, "Anna", NetStatCount::Received, 1);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].received, 1);
  EXPECT_EQ(records[2].received, 1);
}

TEST(TransportNetStat, LongNamesAreCutToEightAndFoundAgain) {
  testing::TempDir dir;
  const std::string path = dir.file("NETSTAT.DAT");
  addNetStatToFile(path, 20261212, "Geschaeftlich", NetStatCount::Received, 2);
  addNetStatToFile(path, 20261212, "geschaeftlich-alt", NetStatCount::Received, 3);  // same first 8
  addNetStatToFile(path, 20261213, "Geschaeftlich", NetStatCount::Sent, 1);
  const std::string bytes = dir.read("NETSTAT.DAT");
  ASSERT_EQ(bytes.size(), 32u);
  auto records = parseNetStat(bytes);
  EXPECT_EQ(records[0].name, "Geschaef");
  EXPECT_EQ(records[0].received, 5);
  EXPECT_EQ(records[1].date, 20261213);
  EXPECT_EQ(records[1].sent, 1);
  EXPECT_EQ(serializeNetStat(records), bytes);
}

TEST(TransportNetStat, CountsStopAtTheSixteenBitLimit) {
  std::vector<NetStatRecord> records = {{20261212, "Anna    ", 32760, 0}};
  addNetStat(records, 20261212, "Anna", NetStatCount::Sent, 100);
  EXPECT_EQ(records[0].sent, 32767);
}

}  // namespace
}  // namespace ql::transport
