#include "pgpbridge/sdk_loader_win.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace pgpbridge {

namespace {

using InitFn = int32_t (*)(uint32_t);
using CleanupFn = int32_t (*)();
using VersionFn = uint32_t (*)(uint32_t*);
using VersionTextFn = int32_t (*)(char*);

HMODULE libraries[5] = {};
CleanupFn sdkCleanup = nullptr;

HMODULE loadEither(const char* name, const char* other) {
  HMODULE h = LoadLibraryA(name);
  if (!h && other) h = LoadLibraryA(other);
  return h;
}

}  // namespace

SdkLoad loadSdk() {
  SdkLoad load;
  static const char* const names[5][2] = {{"PGPSDK.dll", "PGP_SDK.dll"},
                                          {"PGPsdkNL.dll", nullptr},
                                          {"PGPsdkUI.dll", nullptr},
                                          {"PGPclientLib.dll", "PGPcl.dll"},
                                          {"PGPsc.dll", nullptr}};
  for (int i = 0; i < 5; ++i) {
    libraries[i] = loadEither(names[i][0], names[i][1]);
    if (!libraries[i]) {
      load.failureCode = i + 1;
      return load;
    }
  }
  HMODULE sdk = libraries[0];
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(sdk, "PGPsdkInit")));
  sdkCleanup = reinterpret_cast<CleanupFn>(reinterpret_cast<void*>(GetProcAddress(sdk, "PGPsdkCleanup")));
  auto version = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(GetProcAddress(sdk, "PGPGetSDKVersion")));
  if (!version)
    version = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(GetProcAddress(sdk, "PGPGetPGPsdkVersion")));
  if (init) init(0);
  uint32_t written = 0;
  uint32_t value = version ? version(&written) : 0;
  load.pgp8 = value >= 0x3000000;
  load.pgp7 = value >= 0x2000000;
  if (!load.pgp7 && written < 0x3002000) {
    load.failureCode = 6;
    return load;
  }
  auto text = reinterpret_cast<VersionTextFn>(reinterpret_cast<void*>(
      GetProcAddress(sdk, load.pgp7 ? "PGPGetPGPsdkVersionString" : "PGPGetSDKString")));
  char buf[256] = {};
  if (text && text(buf) == 0) load.sdkVersionText = buf;
  load.errorText = reinterpret_cast<int32_t (*)(int32_t, uint32_t, char*)>(
      reinterpret_cast<void*>(GetProcAddress(sdk, "PGPGetErrorString")));
  auto nl = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(libraries[1], "PGPsdkNetworkLibInit")));
  if (nl) nl(0);
  return load;
}

void unloadSdk() {
  if (sdkCleanup) sdkCleanup();
  sdkCleanup = nullptr;
  for (int i = 4; i >= 0; --i)
    if (libraries[i]) {
      FreeLibrary(libraries[i]);
      libraries[i] = nullptr;
    }
}

std::string productVersionOf(void* module) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return "";
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(path, 0, size, info.data())) return "";
  char* value = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(info.data(), "\\StringFileInfo\\040704B0\\ProductVersion", reinterpret_cast<void**>(&value), &len) ||
      !value)
    return "";
  return std::string(value, len > 0 && value[len - 1] == '\0' ? len - 1 : len);
}

std::string pgpPrefsFolder(bool pgp8) {
  char appData[260] = {};
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD size = sizeof appData - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "AppData", nullptr, &type, reinterpret_cast<BYTE*>(appData), &size) != ERROR_SUCCESS)
      appData[0] = '\0';
    appData[sizeof appData - 1] = '\0';
    RegCloseKey(key);
  }
  return std::string(appData) + (pgp8 ? "\\PGP Corporation\\PGP\\" : "\\Network Associates\\PGP\\");
}

}  // namespace pgpbridge
