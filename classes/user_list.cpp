/*
 * Reads and writes fixed-size user records: little-endian 16-bit values at bytes 2 and 4, and four
 * text fields that each pass through scramble and lose their trailing blanks. makeUserRecord does
 * the reverse, padding each field with blanks before scrambling it. parseUserList cuts the input
 * into consecutive records.
 */
#include "classes/user_list.h"

#include "base/scrambler.h"

namespace ql::classes {
namespace {

struct Field {
  std::size_t offset;
  std::size_t size;
};
constexpr Field kUserName{22, 64};
constexpr Field kLogin{86, 16};
constexpr Field kPassword{102, 16};
constexpr Field kUserDir{118, 128};

std::int16_t int16At(std::string_view bytes, std::size_t offset) {
  auto lo = static_cast<std::uint8_t>(bytes[offset]);
  auto hi = static_cast<std::uint8_t>(bytes[offset + 1]);
  // Little-endian. Example: bytes 0x34, 0x12 give 0x1234, and 0xFF, 0xFF give -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

void putInt16(std::string& bytes, std::size_t offset, std::int16_t value) {
  auto v = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<char>(v & 0xFF);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

std::string textField(std::string_view bytes, Field f, std::string_view key) {
  std::string text = scramble(bytes.substr(f.offset, f.size), key);
  std::size_t end = text.find_last_not_of(' ');
  // A field of blanks only becomes empty, because npos erases from 0.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

void putTextField(std::string& bytes, Field f, std::string_view text, std::string_view key) {
  // Text longer than the field is cut and shorter text is padded, so replace keeps the record
  // length unchanged.
  std::string padded(text.substr(0, f.size));
  padded.resize(f.size, ' ');
  bytes.replace(f.offset, f.size, scramble(padded, key));
}

}  // namespace

UserRecord parseUserRecord(std::string_view bytes, std::string_view key) {
  UserRecord r;
  // Too short an input gives a default record.
  if (bytes.size() < kUserRecordSize) return r;
  r.userRights = int16At(bytes, 2);
  r.noPasswordCheck = int16At(bytes, 4);
  r.userName = textField(bytes, kUserName, key);
  r.login = textField(bytes, kLogin, key);
  r.password = textField(bytes, kPassword, key);
  r.userDir = textField(bytes, kUserDir, key);
  return r;
}

std::vector<UserRecord> parseUserList(std::string_view bytes, std::string_view key) {
  std::vector<UserRecord> records;
  // Example: 800 bytes give records at 0 and 384; the last 32 bytes are dropped.
  for (std::size_t at = 0; at + kUserRecordSize <= bytes.size(); at += kUserRecordSize)
    records.push_back(parseUserRecord(bytes.substr(at, kUserRecordSize), key));
  return records;
}

std::string makeUserRecord(const UserRecord& record, std::string_view key) {
  std::string bytes(kUserRecordSize, '\0');
  putInt16(bytes, 2, record.userRights);
  putInt16(bytes, 4, record.noPasswordCheck);
  putTextField(bytes, kUserName, record.userName, key);
  putTextField(bytes, kLogin, record.login, key);
  putTextField(bytes, kPassword, record.password, key);
  putTextField(bytes, kUserDir, record.userDir, key);
  // the fields the login does not read: blanks, scrambled where the main program scrambles
  putTextField(bytes, {266, 118}, "", key);
  return bytes;
}

}  // namespace ql::classes
