#pragma once
// Result codes of the PGP layer, numbered as the PGP SDK numbers them: callers pass them on
// unchanged, and GetPGPErrorStr turns them into texts.
#include <cstdint>
#include <string>

namespace pgpsdk {

using PGPError = int32_t;

enum : PGPError {
  kPGPError_NoErr = 0,
  kPGPError_NoUsableKey = -10988,          // a recipient has no key that may be used to encrypt
  kPGPError_PropertyNotAvailable = -11318,
  kPGPError_UnknownPublicKeyAlgorithm = -11347,
  kPGPError_SecretKeyNotFound = -11402,
  kPGPError_DecryptionFailed = -11430,
  kPGPError_NoRecognisedData = -11440,
  kPGPError_CorruptData = -11441,
  kPGPError_AnalysisIncomplete = -11444,
  kPGPError_SkipSection = -11475,
  kPGPError_KeyUnusableForSignature = -11492,
  kPGPError_NothingToDo = -11499,
  kPGPError_KeyRingsNotAvailable = -11977,  // library not loaded, or a ring path missing
  kPGPError_FeatureNotAvailable = -11978,
  kPGPError_PreferencesNotReadable = -11979,
  kPGPError_BadParams = -11984,
  kPGPError_UserAbort = -11987,
  kPGPError_EngineFailure = -11990,
  kPGPError_OutOfMemory = -11999,
};

// The English text of a code, as the SDK gives it; unknown codes get a generic text.
std::string errorText(PGPError code);

}  // namespace pgpsdk
