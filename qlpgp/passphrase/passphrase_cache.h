#pragma once
// The passphrase options and the in-memory cache. The passphrase is kept only scrambled with a
// key made at run time, and its bytes are overwritten before the memory is given back.
#include <cstdint>
#include <string>

namespace ql::qlpgp {

struct PassphraseOptions {
  int cacheMode = 0;          // "PgpPassphraseCache": 0 off, 1, 2, 3
  bool mask = true;           // "PgpPassphraseMask"
  bool antiSniffer = true;    // "PgpAntiKeyboardSniffer"
  bool randomCaption = false; // "PgpRandomCaption"
  unsigned timeoutMs = 0;     // "MsgBoxTimeout" (section "User") in seconds x 1000; 0 never
};

// A whole number in [0, bound) from the process's generator, which is seeded once from the
// time of day on first use. bound 0 gives 0.
std::uint32_t randomBelow(std::uint32_t bound);

// A run-time key: two random numbers below 2^31 in decimal, each with a leading blank.
std::string makeScramblerKey();

// Overwrites the text's bytes (in a way the compiler keeps) and empties it.
void wipe(std::string& text);

// Holds the passphrase only scrambled with a key made when it is stored; wiped when forgotten
// and in the destructor.
class PassphraseCache {
 public:
  PassphraseCache() = default;
  ~PassphraseCache();
  PassphraseCache(const PassphraseCache&) = delete;
  PassphraseCache& operator=(const PassphraseCache&) = delete;

  void store(const std::string& passphrase);
  bool cached() const { return cached_; }
  std::string passphrase() const;  // unscrambled copy; empty when nothing is cached
  void forget();

  // What is held, for checking that it is neither the plain text nor left behind.
  const std::string& scrambledForTest() const { return scrambled_; }
  const std::string& keyForTest() const { return key_; }

 private:
  bool cached_ = false;
  std::string scrambled_;
  std::string key_;
};

}  // namespace ql::qlpgp
