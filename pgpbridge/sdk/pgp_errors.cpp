#include "pgpbridge/sdk/pgp_errors.h"

namespace pgpsdk {

std::string errorText(PGPError code) {
  switch (code) {
    case kPGPError_NoErr: return "No error";
    case kPGPError_NoUsableKey: return "No usable key was found for at least one recipient";
    case kPGPError_PropertyNotAvailable: return "The key property is not available";
    case kPGPError_UnknownPublicKeyAlgorithm: return "Unknown public-key algorithm";
    case kPGPError_SecretKeyNotFound: return "No secret key was found for this operation";
    case kPGPError_DecryptionFailed: return "The message could not be decrypted";
    case kPGPError_NoRecognisedData: return "No PGP data was found in the input";
    case kPGPError_CorruptData: return "The PGP data is damaged or incomplete";
    case kPGPError_AnalysisIncomplete: return "The input ended before its PGP data was complete";
    case kPGPError_SkipSection: return "The section was skipped";
    case kPGPError_KeyUnusableForSignature: return "The key cannot be used for signing";
    case kPGPError_NothingToDo: return "Neither encryption nor signing was requested";
    case kPGPError_KeyRingsNotAvailable:
      return "The key rings could not be opened. Either the PGP libraries could not be loaded "
             "(PGPSDK.dll, PGPsdkNL.dll, PGPsdkUI.dll, PGPclientLib.dll and PGPsc.dll must lie "
             "beside pgpbridge.dll or on the search path, and must be of a supported version), "
             "or no public and secret key-ring file is known: name both in the PGP preferences "
             "(PublicKeyringFile and PrivateKeyringFile) or set them explicitly before use";
    case kPGPError_FeatureNotAvailable: return "The feature is not available in this version";
    case kPGPError_PreferencesNotReadable: return "The PGP preferences could not be read";
    case kPGPError_BadParams: return "A parameter is missing or names no key";
    case kPGPError_UserAbort: return "The operation was cancelled";
    case kPGPError_EngineFailure: return "The OpenPGP engine reported an error";
    case kPGPError_OutOfMemory: return "Out of memory";
    default: return "Unknown error (" + std::to_string(code) + ")";
  }
}

}  // namespace pgpsdk
