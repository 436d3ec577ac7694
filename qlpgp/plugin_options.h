#pragma once
// The plug-in's options from "user.ini" (section "PGP", the dialog's time-out from "User").
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ql::qlpgp {

enum class Backend { None, GnuPG, PgpLibrary };

struct PluginOptions {
  Backend backend = Backend::None;
  std::string pgpPath;          // directory of the GnuPG program, as configured
  int cacheMode = 0;            // 0 off, 1, 2, 3
  bool mask = true;
  bool antiSniffer = true;
  bool randomCaption = false;
  bool pgp2Mode = false;
  int uncacheMinutes = 0;       // 0 never
  bool uncacheOnSuspend = true; // also on low memory
  bool removeSigAfterVerify = false;
  std::string encryptWithOwnKey;
  std::string defaultSignKey;
  std::string pubKeyRing;
  std::string secKeyRing;
  unsigned timeoutMs = 0;       // passphrase dialog; 0 never
};

// Reads one value: section, key, the value when the key is missing.
using IniReader = std::function<std::string(const char* section, const char* key, const char* fallback)>;

PluginOptions readPluginOptions(const IniReader& read);

// "gpg.exe" in the configured directory, with a "\" between when missing; empty when unset.
std::string gpgProgramPath(const std::string& pgpPath);

// The keys written back after the passphrase dialog changed its check boxes (section "PGP").
std::vector<std::pair<std::string, std::string>> passphraseOptionsToWrite(const PluginOptions& options);

}  // namespace ql::qlpgp
