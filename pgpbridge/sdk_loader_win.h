#pragma once
// Loading and binding the SDK's five libraries when pgpbridge.dll is itself loaded.
#include <cstdint>
#include <string>

namespace pgpbridge {

struct SdkLoad {
  int failureCode = 0;  // 0, or 1 to 6
  bool pgp7 = false, pgp8 = false;
  std::string sdkVersionText = "N/A";
  int32_t (*errorText)(int32_t, uint32_t, char*) = nullptr;  // PGPGetErrorString
};

SdkLoad loadSdk();
void unloadSdk();
// The product version of the module's own version resource (German string table).
std::string productVersionOf(void* module);
// The PGP folder below the user's application data, with a trailing backslash.
std::string pgpPrefsFolder(bool pgp8);

}  // namespace pgpbridge
