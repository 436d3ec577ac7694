/*
 * Reads and writes registry values under a root chosen by number and a path. Each call opens the
 * key for itself and closes it through a small guard, so no handle is kept between calls. Reads
 * open with read access and give empty results when the key or value is missing. Writes create the
 * key first.
 */
#include "win/registry_win.h"

#include <utility>

namespace ql::win {

// Numbers 0 to 3 and 5 pick their own roots; 4 and any other number fall to HKEY_LOCAL_MACHINE.
HKEY registryRoot(int number) {
  switch (number) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_CONFIG;
    case 2: return HKEY_CURRENT_USER;
    case 3: return HKEY_DYN_DATA;
    case 5: return HKEY_USERS;
    default: return HKEY_LOCAL_MACHINE;
  }
}

// Trailing backslashes are dropped, but a single remaining character is kept, so "Software\X\\"
// becomes "Software\X".
RegistryKey::RegistryKey(int root, std::string path) : root_(registryRoot(root)), path_(std::move(path)) {
  while (path_.size() > 1 && path_.back() == '\\') path_.pop_back();
}

// A leading backslash is removed because subkey paths are relative to the root, so "\Software"
// becomes "Software".
std::string RegistryKey::subPath() const { return !path_.empty() && path_[0] == '\\' ? path_.substr(1) : path_; }

namespace {
// Closes the opened key on every return path.
struct OpenKey {
  HKEY key = nullptr;
  ~OpenKey() {
    if (key) RegCloseKey(key);
  }
};
}  // namespace

bool RegistryKey::exists() const {
  OpenKey k;
  return RegOpenKeyExA(root_, subPath().c_str(), 0, KEY_READ, &k.key) == ERROR_SUCCESS;
}

RegistryValue RegistryKey::value(const std::string& name) const {
  RegistryValue v;
  OpenKey k;
  if (RegOpenKeyExA(root_, subPath().c_str(), 0, KEY_READ, &k.key) != ERROR_SUCCESS) return v;
  DWORD type = 0, size = 0;
  // The first query only asks for the type and size, and an empty value skips the second read.
  if (RegQueryValueExA(k.key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return v;
  std::string data(size, '\0');
  if (size && RegQueryValueExA(k.key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
                  ERROR_SUCCESS)
    return v;
  // The second read may report a smaller size than the first, so the buffer is cut to it.
  data.resize(size);
  switch (type) {
    case REG_DWORD:
      if (data.size() < 4) return v;
      v.kind = RegistryValue::Kind::Number;
      // The four bytes are combined lowest first. Example: bytes 01 02 00 00 give 513.
      v.number = static_cast<std::uint32_t>(static_cast<unsigned char>(data[0]) |
                                            static_cast<unsigned char>(data[1]) << 8 |
                                            static_cast<unsigned char>(data[2]) << 16 |
                                            static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24);
      v.text = std::to_string(v.number);
      return v;
    case REG_BINARY:
      v.kind = RegistryValue::Kind::Binary;
      v.bytes = data;
      // Binary data keeps every byte, and its text is whatever comes before the first zero byte.
      v.text = data.substr(0, data.find('\0'));
      return v;
    default:  // REG_SZ, REG_EXPAND_SZ and the rest read as text up to the first 0
      v.kind = RegistryValue::Kind::Text;
      v.text = data.substr(0, data.find('\0'));
      return v;
  }
}

std::vector<std::string> RegistryKey::subkeyNames() const {
  std::vector<std::string> names;
  OpenKey k;
  if (RegOpenKeyExA(root_, subPath().c_str(), 0, KEY_READ, &k.key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD length = sizeof name;
    LONG rc = RegEnumKeyExA(k.key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name longer than the buffer is skipped, and enumeration moves on to the next index.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    // Empty names are not added.
    if (length) names.emplace_back(name, length);
  }
  return names;
}

bool RegistryKey::setText(const std::string& name, const std::string& text) const {
  OpenKey k;
  // Creates the key if it is missing, or opens it if it already exists.
  if (RegCreateKeyExA(root_, subPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k.key, nullptr) != ERROR_SUCCESS)
    return false;
  // An empty name writes the key's default value, and the length counts the closing NUL.
  return RegSetValueExA(k.key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1)) ==
         ERROR_SUCCESS;
}

bool RegistryKey::setNumber(const std::string& name, DWORD number) const {
  OpenKey k;
  if (RegCreateKeyExA(root_, subPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k.key, nullptr) != ERROR_SUCCESS)
    return false;
  // The number is stored as its four bytes in machine order.
  return RegSetValueExA(k.key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number) ==
         ERROR_SUCCESS;
}

bool RegistryKey::removeTree() const {
  LONG rc = RegDeleteTreeA(root_, subPath().c_str());
  // A key that is already missing counts as removed.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace ql::win
