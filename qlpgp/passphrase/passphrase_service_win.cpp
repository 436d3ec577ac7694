#include "qlpgp/passphrase/passphrase_service_win.h"

#include "qlpgp/passphrase/passphrase_dialog_win.h"

namespace ql::qlpgp {

PassphraseService::PassphraseService(PassphraseOptions& options, std::function<void()> writeOptions,
                                     std::function<void()> passphraseTaken)
    : options_(options), writeOptions_(std::move(writeOptions)), passphraseTaken_(std::move(passphraseTaken)) {}

int PassphraseService::ask(HWND owner, bool /*previousWrong: not shown to the user*/, std::string& passphrase) {
  if (cache_.cached()) {
    passphrase = cache_.passphrase();
    return 1;
  }
  PassphraseDialogSettings settings;
  settings.timeoutMs = options_.timeoutMs;
  settings.maskInput = options_.mask;
  settings.cache = options_.cacheMode != 0;
  settings.randomCaption = options_.randomCaption;
  settings.antiKeyboardSniffer = options_.antiSniffer;
  PassphraseDialog dialog(settings);
  if (dialog.show(owner && IsWindow(owner) ? owner : nullptr) != 1) return 2;

  passphrase = dialog.passphrase();
  if (dialog.maskInput() != settings.maskInput || dialog.cache() != settings.cache ||
      dialog.antiKeyboardSniffer() != settings.antiKeyboardSniffer) {
    options_.mask = dialog.maskInput();
    options_.antiSniffer = dialog.antiKeyboardSniffer();
    if (dialog.cache() && !settings.cache) {
      options_.cacheMode = 2;
    } else if (!dialog.cache() && settings.cache) {
      options_.cacheMode = 0;
      cache_.forget();
    }
    if (writeOptions_) writeOptions_();
  }
  if (options_.cacheMode > 0) cache_.store(passphrase);
  if (passphraseTaken_) passphraseTaken_();
  return 1;
}

void PassphraseService::forget() { cache_.forget(); }

}  // namespace ql::qlpgp
