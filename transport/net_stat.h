#pragma once
// "NETSTAT.DAT" in the user directory: per day and account, the numbers of mails sent and
// received. Records of 16 bytes, little-endian, serialised field by field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql::transport {

struct NetStatRecord {
  std::int32_t date = 0;  // yyyymmdd
  std::string name;       // as stored: 8 bytes, padded with blanks
  std::int16_t sent = 0;
  std::int16_t received = 0;
};

inline constexpr std::size_t kNetStatRecordSize = 16;
inline constexpr std::size_t kNetStatNameWidth = 8;
static_assert(4 + kNetStatNameWidth + 2 + 2 == kNetStatRecordSize, "NETSTAT.DAT record layout");

inline constexpr std::string_view kNetStatFileName = "NETSTAT.DAT";

// Whole records only; bytes of a cut last record are not a record.
std::vector<NetStatRecord> parseNetStat(std::string_view bytes);
std::string serializeNetStat(const std::vector<NetStatRecord>& records);
void appendNetStatRecord(std::string& out, const NetStatRecord& record);

enum class NetStatCount { Sent, Received };

// Adds `count` to today's record of the account: searching from the last record, later dates are
// passed over and the search stops at the first earlier date; names compare cut to 8 characters,
// trailing blanks removed, lower-cased. Without a match a record is appended. Counts stop at the
// 16-bit limits instead of wrapping.
void addNetStat(std::vector<NetStatRecord>& records, std::int32_t today, std::string_view account, NetStatCount which,
                int count);

// The same on the file (UserDir & "NETSTAT.DAT"), rewritten whole through a temporary file;
// errors are ignored, as the statistics must never stop a mail run.
void addNetStatToFile(const std::string& path, std::int32_t today, std::string_view account, NetStatCount which,
                      int count);

// yyyymmdd from a calendar date.
constexpr std::int32_t netStatDate(int year, int month, int day) { return year * 10000 + month * 100 + day; }

}  // namespace ql::transport
