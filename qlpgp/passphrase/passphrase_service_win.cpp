#include "qlpgp/passphrase/passphrase_service_win.h"

namespace ql::qlpgp {

PassphraseService::PassphraseService(PassphraseOptions& options, std::function<void()> writeOptions,
                                     std::function<void()> passphraseTaken)
    : options_(options), writeOptions_(std::move(writeOptions)), passphraseTaken_(std::move(passphraseTaken)) {}

int PassphraseService::ask(HWND, bool, std::string& passphrase) {
  if (cache_.cached()) {
    passphrase = cache_.passphrase();
    return 1;
  }
  // The dialog comes next; until then an uncached question is answered as cancelled.
  return 2;
}

void PassphraseService::forget() { cache_.forget(); }

}  // namespace ql::qlpgp
