#pragma once
// Decoding: every PGP section of an input (encrypted or signed messages, clear-signed texts,
// key blocks) is analysed, decrypted and verified in turn; the handler hears of each step.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pgpbridge/sdk/pgp_errors.h"
#include "pgpbridge/sdk/pgp_keydb.h"
#include "pgpbridge/sdk/secure_buffer.h"

namespace pgpsdk {

// What a section holds, numbered as the SDK's analysis types.
enum class Analysis : int { Encrypted = 0, Signed = 1, DetachedSignature = 2, Key = 3, Unknown = 4 };

// One signature as the engine saw it.
struct SignatureCheck {
  const KeyInfo* key = nullptr;  // the signer's key when it is in the rings
  std::string keyId;             // 16 hexadecimal digits of the signing (sub)key
  uint32_t created = 0;
  bool verified = false;         // the signature matches the data
  std::string hash;              // "SHA256", "SHA1", "MD5", ...
};

class DecodeHandler {
 public:
  virtual ~DecodeHandler() = default;
  // A section was found; true skips it.
  virtual bool analysis(int section, Analysis type) { (void)section; (void)type; return false; }
  // The passphrase for one of keys (empty for a conventionally encrypted section), written into
  // buffer; badPassphrase when the one before was wrong. False cancels.
  virtual bool passphrase(const std::vector<const KeyInfo*>& keys, bool badPassphrase, SecureBuffer& buffer) = 0;
  virtual void signature(const SignatureCheck& check) { (void)check; }
  virtual void output(std::string_view data) { (void)data; }
};

struct DecodeOptions {
  bool passThroughKeys = false;
  bool passThroughClearSigned = false;  // a clear-signed text is given out as it stands (still checked)
  bool passThroughUnrecognised = false;
};

PGPError decode(const KeyDB& db, std::string_view input, const DecodeOptions& options, DecodeHandler& handler);

}  // namespace pgpsdk
