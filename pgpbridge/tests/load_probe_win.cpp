// Loads pgpbridge.dll from its own folder and exits with the load outcome the library left in
// the thread's last-error value, negated (0 success, 1 to 6 the failure code), or 100 when the
// library itself could not be loaded.
#include <windows.h>

int main() {
  SetLastError(12345);
  HMODULE h = LoadLibraryA("pgpbridge.dll");
  DWORD outcome = GetLastError();
  if (!h) return 100;
  return static_cast<int>(-static_cast<LONG>(outcome));
}
