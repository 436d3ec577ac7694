#include "transport/ras_connections_win.h"

#include <windows.h>

#include "transport/ras_connections.h"

namespace ql::transport {

std::vector<std::string> RasConnectionLister::activeConnectionNames() {
  using EnumConnections = DWORD(WINAPI*)(void*, DWORD*, DWORD*);
  static HMODULE ras = LoadLibraryA("rasapi32.dll");
  if (!ras) return {};
  auto enumerate = reinterpret_cast<EnumConnections>(
      reinterpret_cast<void*>(GetProcAddress(ras, "RasEnumConnectionsA")));
  if (!enumerate) return {};
  return enumerateRasConnections([enumerate](void* buffer, unsigned long* bytes, unsigned long* count) {
    DWORD b = *bytes, c = 0;
    DWORD rc = enumerate(buffer, &b, &c);
    *bytes = b;
    *count = c;
    return static_cast<unsigned>(rc);
  });
}

}  // namespace ql::transport
