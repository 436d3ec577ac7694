/*
 * Builds PluginOptions from values fetched through the caller's IniReader and clamps numbers to
 * their allowed ranges. It also supplies the GnuPG program path and the passphrase keys to write
 * back.
 */
#include "qlpgp/plugin_options.h"

#include "base/text.h"

namespace ql::qlpgp {

namespace {

bool flag(const std::string& value) { return leadingInt(value) != 0; }

}  // namespace

PluginOptions readPluginOptions(const IniReader& read) {
  PluginOptions o;
  auto pgp = [&](const char* key, const char* fallback) { return read("PGP", key, fallback); };
  // Lower-cased so the match ignores case; any other value leaves the backend at None.
  std::string plugin = toLowerAnsi(pgp("PgpPlugin", ""));
  if (plugin == "gnupg") o.backend = Backend::GnuPG;
  else if (plugin == "pgp 6.5.x \\ 7.x.x") o.backend = Backend::PgpLibrary;
  o.pgpPath = pgp("PgpPath", "");
  o.cacheMode = static_cast<int>(leadingInt(pgp("PgpPassphraseCache", "0")));
  // A mode outside 0 to 3, such as 7, falls back to 0.
  if (o.cacheMode < 0 || o.cacheMode > 3) o.cacheMode = 0;
  o.mask = flag(pgp("PgpPassphraseMask", "1"));
  o.antiSniffer = flag(pgp("PgpAntiKeyboardSniffer", "1"));
  o.randomCaption = flag(pgp("PgpRandomCaption", "0"));
  o.pgp2Mode = flag(pgp("Pgp2Mode", "0"));
  // The minutes come before the ";" and the suspend flag after it: "30;0" gives 30 minutes and no
  // forgetting on suspend, and with no ";" the flag is false.
  std::string uncache = pgp("PgpPassphraseUncache", "0;1");
  auto semi = uncache.find(';');
  long long minutes = leadingInt(uncache.substr(0, semi));
  o.uncacheMinutes = minutes > 0 && minutes < 1000000 ? static_cast<int>(minutes) : 0;
  o.uncacheOnSuspend = semi != std::string::npos && flag(uncache.substr(semi + 1));
  o.removeSigAfterVerify = flag(pgp("PgpRemoveSigAfterVerify", "0"));
  o.encryptWithOwnKey = pgp("PgpEncryptWithOwnKey", "");
  o.defaultSignKey = pgp("PgpDefaultSignKey", "");
  o.pubKeyRing = pgp("PgpPubKeyRing", "");
  o.secKeyRing = pgp("PgpSecKeyRing", "");
  long long seconds = leadingInt(read("User", "MsgBoxTimeout", "0"));
  // The bound keeps the product within 32 bits: 3999999 seconds give 3999999000 ms, and 30 gives
  // 30000.
  o.timeoutMs = seconds > 0 && seconds < 4000000 ? static_cast<unsigned>(seconds) * 1000u : 0u;
  return o;
}

std::string gpgProgramPath(const std::string& pgpPath) {
  if (pgpPath.empty()) return {};
  std::string path = pgpPath;
  // C:\gnupg becomes C:\gnupg\gpg.exe.
  if (path.back() != '\\') path += '\\';
  return path + "gpg.exe";
}

std::vector<std::pair<std::string, std::string>> passphraseOptionsToWrite(const PluginOptions& o) {
  return {{"PgpPassphraseCache", std::to_string(o.cacheMode)},
          {"PgpAntiKeyboardSniffer", o.antiSniffer ? "1" : "0"},
          {"PgpPassphraseMask", o.mask ? "1" : "0"}};
}

}  // namespace ql::qlpgp
