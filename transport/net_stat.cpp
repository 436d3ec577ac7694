#include "transport/net_stat.h"

#include <algorithm>

#include "base/files.h"
#include "base/text.h"

namespace ql::transport {
namespace {

std::uint32_t readLe(const unsigned char* p, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void writeLe(std::string& out, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string storedName(std::string_view account) {
  std::string name(account.substr(0, kNetStatNameWidth));
  name.resize(kNetStatNameWidth, ' ');
  return name;
}

std::string comparableName(std::string_view name) {
  auto end = name.find_last_not_of(' ');
  return toLowerAnsi(end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1));
}

std::int16_t saturatedAdd(std::int16_t a, int b) {
  long long sum = static_cast<long long>(a) + b;
  return static_cast<std::int16_t>(std::clamp<long long>(sum, INT16_MIN, INT16_MAX));
}

}  // namespace

std::vector<NetStatRecord> parseNetStat(std::string_view bytes) {
  std::vector<NetStatRecord> records;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t off = 0; off + kNetStatRecordSize <= bytes.size(); off += kNetStatRecordSize) {
    NetStatRecord r;
    r.date = static_cast<std::int32_t>(readLe(p + off, 4));
    r.name.assign(bytes.substr(off + 4, kNetStatNameWidth));
    r.sent = static_cast<std::int16_t>(readLe(p + off + 12, 2));
    r.received = static_cast<std::int16_t>(readLe(p + off + 14, 2));
    records.push_back(std::move(r));
  }
  return records;
}

void appendNetStatRecord(std::string& out, const NetStatRecord& r) {
  writeLe(out, static_cast<std::uint32_t>(r.date), 4);
  out += storedName(r.name);
  writeLe(out, static_cast<std::uint16_t>(r.sent), 2);
  writeLe(out, static_cast<std::uint16_t>(r.received), 2);
}

std::string serializeNetStat(const std::vector<NetStatRecord>& records) {
  std::string out;
  out.reserve(records.size() * kNetStatRecordSize);
  for (const auto& r : records) appendNetStatRecord(out, r);
  return out;
}

void addNetStat(std::vector<NetStatRecord>& records, std::int32_t today, std::string_view account, NetStatCount which,
                int count) {
  const std::string wanted = comparableName(storedName(account));
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->date > today) continue;
    if (it->date < today) break;
    if (comparableName(it->name) != wanted) continue;
    auto& field = which == NetStatCount::Sent ? it->sent : it->received;
    field = saturatedAdd(field, count);
    return;
  }
  NetStatRecord r;
  r.date = today;
  r.name = storedName(account);
  (which == NetStatCount::Sent ? r.sent : r.received) = saturatedAdd(0, count);
  records.push_back(std::move(r));
}

void addNetStatToFile(const std::string& path, std::int32_t today, std::string_view account, NetStatCount which,
                      int count) {
  auto file = readWholeFile(path);
  if (!file.ok && !file.notFound) return;
  auto records = parseNetStat(file.bytes);
  addNetStat(records, today, account, which, count);
  writeFileReplacing(path, serializeNetStat(records));
}

}  // namespace ql::transport
