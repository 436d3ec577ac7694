#pragma once
// The GnuPG automation server (class "cryptserve.GnuPG") driven late-bound through IDispatch,
// its GetPassphrase event answered by a sink advised on the object's connection point.
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <memory>

#include "qlpgp/pgp_action.h"

namespace ql::qlpgp {

// One server object for one action; throws ServerFailure with the system's text when the class
// cannot be created.
std::unique_ptr<GnuPGServer> createGnuPGServer(PassphraseSource& passphrases, std::uintptr_t owner);

// The same over an object already made (the tests hand in their own).
std::unique_ptr<GnuPGServer> wrapGnuPGServer(IDispatch* object, PassphraseSource& passphrases, std::uintptr_t owner);

}  // namespace ql::qlpgp
