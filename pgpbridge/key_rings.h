#pragma once
// The process-wide key rings, key search by the texts users write, and key property records.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pgpbridge/pgp_prefs.h"
#include "pgpbridge/sdk/pgp_keydb.h"

namespace pgpbridge {

// What a key must be able to do (first group) and of which kind it must be (second group).
enum : unsigned {
  kFilterCanEncrypt = 1, kFilterCanDecrypt = 2, kFilterCanSign = 4, kFilterCanVerify = 8,
  kFilterNotDisabled = 16, kFilterDisabled = 32,
  kFilterDSS = 0x100, kFilterRSA = 0x200, kFilterV4 = 0x400, kFilterPGP2 = 0x800,
};

// The fields of a key that the callers show or pass on.
struct KeyProps {
  const pgpsdk::KeyInfo* key = nullptr;
  std::string shortKeyId;   // "0x" and the last eight hexadecimal digits
  std::string userId;       // primary user ID, at most 255 characters
  std::string fingerprint;  // grouped as PGP shows it
  std::string sizeText;     // "2048 bits", or "256/255 bits" with a subkey
  int algorithm = 0;        // 17 with a subkey counts as 18, as PGP records it
};

KeyProps keyProps(const pgpsdk::KeyInfo& key);
std::string shortKeyId(std::string_view keyId);
std::string fingerprintText(std::string_view hex);
std::string sizeText(const pgpsdk::KeyInfo& key);
// "RSA" for algorithms 1 to 3, "DH/DSS" for 16 to 18, else empty.
std::string algorithmText(int algorithm);
// "ddd, dd mmm yyyy, hh:mm:ss" in local time.
std::string keyTimeText(uint32_t time);

bool passesFilter(const pgpsdk::KeyInfo& key, unsigned filter);

// Whether a search text names the key: "0x" and 8 or 16 hexadecimal digits names a key ID;
// a text holding an address names keys with a user ID of exactly that address (in any case);
// any other text names keys one of whose user IDs contains it.
bool textNamesKey(std::string_view text, const pgpsdk::KeyInfo& key);

class KeyRings {
 public:
  // loaded: the library's load outcome; without it every open fails.
  void setLoaded(bool loaded) { loaded_ = loaded; }
  PrefsFile& prefs() { return prefs_; }

  // Both paths must be given.
  pgpsdk::PGPError setKeyFilePaths(const char* publicPath, const char* secretPath);
  pgpsdk::PGPError open();
  void close();
  const pgpsdk::KeyDB* db() const { return db_.get(); }
  int openCount() const { return count_; }

  // The keys named by the lines of text (all keys without a text) that pass the filter, in ring
  // order; a line that names no key at all gives kPGPError_BadParams and no keys.
  pgpsdk::PGPError findKeys(const char* text, unsigned filter, std::vector<const pgpsdk::KeyInfo*>& found);

 private:
  bool loaded_ = false;
  int count_ = 0;
  std::unique_ptr<pgpsdk::KeyDB> db_;
  std::string publicPath_, secretPath_, groupPath_;
  PrefsFile prefs_;
};

// Opens the rings for the life of a scope.
class OpenRings {
 public:
  explicit OpenRings(KeyRings& rings) : rings_(rings), error_(rings.open()) {}
  ~OpenRings() {
    if (!error_) rings_.close();
  }
  pgpsdk::PGPError error() const { return error_; }

 private:
  KeyRings& rings_;
  pgpsdk::PGPError error_;
};

}  // namespace pgpbridge
