#pragma once
// Reading gpg's machine-readable status output ("[GNUPG:] KEYWORD args" lines) into the facts
// the server reports, and turning those facts into the server's status codes.
#include <cstdint>
#include <string>
#include <string_view>

#include "qlpgp/cryptserve/status_codes.h"

namespace ql::cryptserve {

enum class PassphraseTrouble { None, Missing, Bad, Cancelled };

struct StatusFacts {
  bool encrypted = false;        // ENC_TO, BEGIN_DECRYPTION
  bool decryptionOkay = false;   // DECRYPTION_OKAY
  bool decryptionFailed = false; // DECRYPTION_FAILED
  bool noSecretKey = false;      // NO_SECKEY
  bool noData = false;           // NODATA
  bool invalidRecipient = false; // INV_RECP, NO_RECP
  bool invalidSigner = false;    // INV_SGNR, NO_SGNR
  bool signatureCreated = false; // SIG_CREATED
  bool encryptionEnded = false;  // END_ENCRYPTION
  bool signFailed = false;       // FAILURE sign ...
  PassphraseTrouble passphrase = PassphraseTrouble::None;
  // the first signature of the message
  SignatureStatus signature = kNoSignature;
  std::string signerKeyId;   // long key ID, hex
  std::string signerUserId;  // UTF-8, unescaped
  std::string signatureTime; // seconds since 1970 or ISO 8601 basic ("20261213T185700")
};

StatusFacts parseStatus(std::string_view statusText);

// "%XX" escapes of status arguments undone.
std::string unescapeStatus(std::string_view text);

// What an encrypt / sign run ended in: the output file exists and is not empty on success.
int encodeResult(const StatusFacts& facts, int exitCode, bool outputWritten);
// What a decrypt / verify run ended in.
int decodeResult(const StatusFacts& facts, int exitCode, bool outputWritten);
int messageKind(const StatusFacts& facts);
// "User ID (0xKEYID)", or the key ID alone when gpg does not know the user.
std::string signatureInfo(const StatusFacts& facts);

// Seconds since 1970 of a status time stamp, or -1.
std::int64_t statusTimeSeconds(std::string_view stamp);

// The key check's answer from `gpg --with-colons --list-keys KEY`: 1 when one matching key can
// encrypt, 17 when all matching keys are expired, revoked, disabled or cannot encrypt, 19 when
// none matches.
int keyCheckResult(std::string_view colonListing);

// Whether a `gpg --version` text names a gpg that still has a PGP 2 mode (GnuPG 1.x).
bool hasPgp2Mode(std::string_view versionText);

}  // namespace ql::cryptserve
