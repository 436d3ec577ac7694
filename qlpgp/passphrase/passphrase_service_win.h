#pragma once
// Asking for the passphrase of the secret key: from the cache, or with the passphrase dialog,
// whose check boxes may change the options.
#include <windows.h>

#include "qlpgp/passphrase/passphrase_cache.h"

#include <functional>
#include <string>

namespace ql::qlpgp {

class PassphraseService {
 public:
  // writeOptions is called after the dialog's check boxes changed the options (the plug-in
  // writes the three keys to "user.ini"); passphraseTaken after every OK (restarts the
  // plug-in's uncache count).
  PassphraseService(PassphraseOptions& options, std::function<void()> writeOptions,
                    std::function<void()> passphraseTaken);
  // The cached passphrase at once, else the dialog. 1 with the passphrase, 2 cancelled.
  int ask(HWND owner, bool previousWrong, std::string& passphrase);
  void forget();  // requests, uncache timer, suspend/low memory, wrong passphrase
  PassphraseCache& cache() { return cache_; }

 private:
  PassphraseOptions& options_;
  std::function<void()> writeOptions_;
  std::function<void()> passphraseTaken_;
  PassphraseCache cache_;
};

}  // namespace ql::qlpgp
