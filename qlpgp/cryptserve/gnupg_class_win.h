#pragma once
// The automation class GnuPG: IDispatch over the members of cryptserve_ids_win.h and the
// connection point of its GetPassphrase event, over a GnuPGSession.
#include <windows.h>

#include <string>

namespace ql::cryptserve {

HRESULT createGnuPG(REFIID iid, void** out);

// gpg.exe when ProgramPath is not set: GnuPG's install folder from the registry, else PATH.
std::string findGpg();

}  // namespace ql::cryptserve
