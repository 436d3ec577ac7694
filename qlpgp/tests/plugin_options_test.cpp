/*
 * Checks how plugin options are read from section/key settings, how the GnuPG program path is
 * built, and which passphrase options are written back. Each read goes through a lookup that
 * returns the reader's own fallback for any absent key. An empty map therefore shows every
 * default, and a filled map shows how each kind of value is parsed.
 */
#include <gtest/gtest.h>

#include <map>

#include "qlpgp/plugin_options.h"

namespace ql::qlpgp {
namespace {

// Adapts a flat map to the callback readPluginOptions expects. The map key is the section, a slash
// and the key name, and a missing entry yields the fallback the reader passed in, so the defaults
// checked below all come from the reader itself.
PluginOptions readFrom(const std::map<std::string, std::string>& ini) {
  return readPluginOptions([&](const char* section, const char* key, const char* fallback) {
    auto it = ini.find(std::string(section) + "/" + key);
    return it == ini.end() ? std::string(fallback) : it->second;
  });
}

// With no entries, mask, antiSniffer and uncacheOnSuspend come out true, and every other field is
// zero, false or empty.
TEST(PluginOptions, DefaultsWhenNothingIsSet) {
  PluginOptions o = readFrom({});
  EXPECT_EQ(o.backend, Backend::None);
  EXPECT_EQ(o.cacheMode, 0);
  EXPECT_TRUE(o.mask);
  EXPECT_TRUE(o.antiSniffer);
  EXPECT_FALSE(o.randomCaption);
  EXPECT_FALSE(o.pgp2Mode);
  EXPECT_EQ(o.uncacheMinutes, 0);
  EXPECT_TRUE(o.uncacheOnSuspend);
  EXPECT_FALSE(o.removeSigAfterVerify);
  EXPECT_EQ(o.timeoutMs, 0u);
  EXPECT_TRUE(o.pubKeyRing.empty());
}

// Case is ignored but nothing else is: a leading blank, a shortened name or an empty value all
// give Backend::None.
TEST(PluginOptions, BackendNamesAreComparedInLowerCase) {
  struct Row {
    const char* value;
    Backend backend;
  } rows[] = {{"GnuPG", Backend::GnuPG},
              {"gnupg", Backend::GnuPG},
              {"PGP 6.5.x \\ 7.x.x", Backend::PgpLibrary},
              {"pgp 6.5.X \\ 7.X.X", Backend::PgpLibrary},
              {"pgp 6.5.x", Backend::None},
              {" gnupg", Backend::None},
              {"", Backend::None}};
  // The raw value is streamed into the failure message so a failing row names its input.
  for (const Row& r : rows) EXPECT_EQ(readFrom({{"PGP/PgpPlugin", r.value}}).backend, r.backend) << r.value;
}

// Flags are not limited to 0 and 1: "0" and the non-number "nein" read as false even where the
// default is true, while "-1" and "2" read as true.
TEST(PluginOptions, FlagsNumbersAndTexts) {
  PluginOptions o = readFrom({{"PGP/PgpPassphraseCache", "3"},
                              {"PGP/PgpPassphraseMask", "0"},
                              {"PGP/PgpAntiKeyboardSniffer", "nein"},
                              {"PGP/PgpRandomCaption", "-1"},
                              {"PGP/Pgp2Mode", "2"},
                              {"PGP/PgpPassphraseUncache", "15;0"},
                              {"PGP/PgpRemoveSigAfterVerify", "1"},
                              {"PGP/PgpEncryptWithOwnKey", "me@example.com"},
                              {"PGP/PgpDefaultSignKey", "0x12345678"},
                              {"PGP/PgpPubKeyRing", "C:\\k\\pub.pkr"},
                              {"PGP/PgpSecKeyRing", "C:\\k\\sec.skr"},
                              {"PGP/MsgBoxTimeout", "99"},
                              {"User/MsgBoxTimeout", "30"}});
  EXPECT_EQ(o.cacheMode, 3);
  EXPECT_FALSE(o.mask);
  EXPECT_FALSE(o.antiSniffer);
  EXPECT_TRUE(o.randomCaption);
  EXPECT_TRUE(o.pgp2Mode);
  // The uncache value holds minutes and a suspend flag separated by a semicolon, so "15;0" gives
  // 15 minutes and suspend off.
  EXPECT_EQ(o.uncacheMinutes, 15);
  EXPECT_FALSE(o.uncacheOnSuspend);
  EXPECT_TRUE(o.removeSigAfterVerify);
  EXPECT_EQ(o.encryptWithOwnKey, "me@example.com");
  EXPECT_EQ(o.defaultSignKey, "0x12345678");
  EXPECT_EQ(o.pubKeyRing, "C:\\k\\pub.pkr");
  EXPECT_EQ(o.secKeyRing, "C:\\k\\sec.skr");
  // The timeout comes from the User section, not PGP, and is scaled by 1000: 30 becomes 30000, and
  // the PGP entry of 99 is ignored.
  EXPECT_EQ(o.timeoutMs, 30000u);
  // A value without the part after the semicolon turns the suspend flag off, unlike a missing key,
  // which leaves it true.
  EXPECT_EQ(readFrom({{"PGP/PgpPassphraseUncache", "5"}}).uncacheOnSuspend, false);
  // A cache mode of 7 is not accepted and reads as 0, whereas 3 above is kept.
  EXPECT_EQ(readFrom({{"PGP/PgpPassphraseCache", "7"}}).cacheMode, 0);
}

// gpg.exe is appended with a backslash added only when the directory lacks one, and an empty
// directory yields an empty path rather than a bare file name.
TEST(PluginOptions, GpgProgramPathGetsItsBackslash) {
  EXPECT_EQ(gpgProgramPath("C:\\Program Files\\GnuPG\\bin"), "C:\\Program Files\\GnuPG\\bin\\gpg.exe");
  EXPECT_EQ(gpgProgramPath("C:\\GnuPG\\"), "C:\\GnuPG\\gpg.exe");
  EXPECT_EQ(gpgProgramPath(""), "");
}

// Exactly three pairs come back in a fixed order (cache mode, anti-sniffer, mask), with the
// booleans written as 1 or 0.
TEST(PluginOptions, DialogOptionsAreWrittenBackAsNumbers) {
  PluginOptions o;
  o.cacheMode = 2;
  o.mask = false;
  o.antiSniffer = true;
  auto keys = passphraseOptionsToWrite(o);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"PgpPassphraseCache", "2"}));
  EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"PgpAntiKeyboardSniffer", "1"}));
  EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"PgpPassphraseMask", "0"}));
}

}  // namespace
}  // namespace ql::qlpgp
