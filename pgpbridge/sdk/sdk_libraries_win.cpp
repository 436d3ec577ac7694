// The five libraries of the SDK-shaped layer, one source built five times: SDK_LIBRARY names
// which one. The engine itself is linked into the library that uses it; these carry what the
// loader checks and binds by name: initialisation, the version query answering as a PGP 7
// SDK, the version text, the error texts and each library's own start and end.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "pgpbridge/sdk/pgp_errors.h"

#ifndef SDK_LIBRARY
#error SDK_LIBRARY must name the library
#endif
#define SDK_EXPORT extern "C" __declspec(dllexport)

namespace {
constexpr uint32_t kSdkVersion = 0x02050000;     // the PGP 7 family of SDK versions
constexpr uint32_t kProductVersion = 0x07010000;  // PGP 7.1
}  // namespace

#if SDK_LIBRARY == 1  // PGPSDK.dll
SDK_EXPORT int32_t PGPsdkInit(uint32_t) { return 0; }
SDK_EXPORT int32_t PGPsdkCleanup() { return 0; }
SDK_EXPORT uint32_t PGPGetSDKVersion(uint32_t* productVersion) {
  if (productVersion) *productVersion = kProductVersion;
  return kSdkVersion;
}
SDK_EXPORT int32_t PGPGetPGPsdkVersionString(char* buffer) {
  if (!buffer) return pgpsdk::kPGPError_BadParams;
  std::strcpy(buffer, "PGPsdk 2.5 (OpenPGP by RNP)");
  return 0;
}
SDK_EXPORT int32_t PGPGetErrorString(int32_t code, uint32_t size, char* buffer) {
  if (!buffer || size == 0) return pgpsdk::kPGPError_BadParams;
  std::string text = pgpsdk::errorText(code);
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}
#elif SDK_LIBRARY == 2  // PGPsdkNL.dll
SDK_EXPORT int32_t PGPsdkNetworkLibInit(uint32_t) { return 0; }
SDK_EXPORT int32_t PGPsdkNetworkLibCleanup() { return 0; }
#elif SDK_LIBRARY == 3  // PGPsdkUI.dll
SDK_EXPORT int32_t PGPsdkUILibInit(uint32_t) { return 0; }
SDK_EXPORT int32_t PGPsdkUILibCleanup() { return 0; }
#elif SDK_LIBRARY == 4  // PGPclientLib.dll
SDK_EXPORT int32_t PGPclInitLibrary(void*, uint32_t) { return 0; }
SDK_EXPORT int32_t PGPclCloseLibrary() { return 0; }
#elif SDK_LIBRARY == 5  // PGPsc.dll
SDK_EXPORT int32_t PGPscInit() { return 0; }
SDK_EXPORT int32_t PGPscCleanup() { return 0; }
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
