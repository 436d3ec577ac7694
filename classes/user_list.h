#pragma once
// The client's user list "muser.dat": fixed 384-byte records written by the main program and
// only read here. Text fields are scrambled one by one, the key restarting for every field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql::classes {

inline constexpr std::size_t kUserRecordSize = 384;

struct UserRecord {
  std::int16_t userRights = 0;
  std::int16_t noPasswordCheck = 0;  // not 0: any password is accepted
  std::string userName;
  std::string login;
  std::string password;
  std::string userDir;  // may be relative to the program folder ("..\")
};

// One record from exactly kUserRecordSize bytes.
UserRecord parseUserRecord(std::string_view bytes, std::string_view key);

// Every whole record of the file's contents; a trailing partial record is ignored.
std::vector<UserRecord> parseUserList(std::string_view bytes, std::string_view key);

// The bytes of one record, as the main program writes it (used to build fixtures).
std::string makeUserRecord(const UserRecord& record, std::string_view key);

}  // namespace ql::classes
