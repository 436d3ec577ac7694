#pragma once
// Encoding: encrypt to a set of keys, sign, clear-sign, in ASCII armour, as text, as PGP/MIME.
#include <string>
#include <string_view>
#include <vector>

#include "pgpbridge/sdk/pgp_errors.h"
#include "pgpbridge/sdk/pgp_keydb.h"

namespace pgpsdk {

// Hash algorithms, numbered as the SDK numbers them.
enum : int { kHashMD5 = 1, kHashSHA1 = 2, kHashRIPEMD160 = 3, kHashSHA256 = 8, kHashSHA384 = 9,
             kHashSHA512 = 10, kHashSHA224 = 11 };

struct EncodeJob {
  std::string_view input;
  bool encrypt = false;
  bool sign = false;
  bool clearSign = false;
  bool compress = false;
  bool armor = false;
  bool textMode = false;
  bool mime = false;             // PGP/MIME: a multipart/encrypted or multipart/signed body
  bool omitMimeVersion = false;
  bool eyesOnly = false;
  std::vector<const KeyInfo*> recipients;
  const KeyInfo* signer = nullptr;
  const char* passphrase = nullptr;  // of the signer; never copied
  int hash = kHashSHA256;
  std::vector<int> preferredCiphers;  // SDK cipher numbers, the first supported one is used
  std::string comment;
  std::string version;
};

// Whether the passphrase unlocks the key's signing secret (an unprotected key takes any).
// With keepUnlocked the secret stays open for the encode that follows, which saves deriving
// the key from the passphrase twice; lockSigningKey closes it again.
bool passphraseIsValid(const KeyDB& db, const KeyInfo& key, const char* passphrase, bool keepUnlocked = false);
void lockSigningKey(const KeyDB& db, const KeyInfo& key);

// The hash a signature is made with: the one asked for when it is still secure, else SHA-256.
int secureHash(int asked);
const char* hashName(int hash);

PGPError encode(const KeyDB& db, const EncodeJob& job, std::string& out);

}  // namespace pgpsdk
