#pragma once
// The GnuPG server's status codes, as its client reads them.
namespace ql::cryptserve {

enum StatusCode : int {
  kGeneralError = 0,
  kSuccess = 1,
  kValueError = 2,
  kNotReady = 3,
  kMissingRequest = 5,
  kCannotRun = 6,
  kPipeError = 7,
  kRecipientKeys = 8,
  kNoData = 9,
  kReadError = 10,
  kWriteError = 11,
  kWrongMode = 13,
  kDecryptionError = 14,
  kPassphraseMissing = 15,  // no passphrase given (an empty answer)
  kCancelled = 16,
  kKeyUnusable = 17,  // the key exists but is expired, revoked, disabled or cannot encrypt/sign
  kSigningError = 18,
  kNoMatchingKey = 19,
  kNoPgp2Mode = 20,
  kFileError = 21,
  kPassphraseWrong = 22,  // gpg still found the passphrase wrong on the last attempt
};

// Signature status of a decrypted or verified message.
enum SignatureStatus : int { kNoSignature = 0, kKeyNotAvailable = 1, kBadSignature = 2, kGoodSignature = 3 };

// Message kind: bits of encrypted (1) and signed (2).
enum MessageKind : int { kNotPgp = 0, kEncrypted = 1, kSigned = 2, kEncryptedAndSigned = 3 };

}  // namespace ql::cryptserve
