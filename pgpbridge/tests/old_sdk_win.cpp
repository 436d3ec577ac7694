// An SDK core library of a PGP version older than 6.5, to show the loader refuses it.
#include <windows.h>

#include <cstdint>

extern "C" __declspec(dllexport) int32_t PGPsdkInit(uint32_t) { return 0; }
extern "C" __declspec(dllexport) int32_t PGPsdkCleanup() { return 0; }
extern "C" __declspec(dllexport) uint32_t PGPGetSDKVersion(uint32_t* productVersion) {
  *productVersion = 0x03001000;  // PGP 6.0
  return 0x01070000;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
