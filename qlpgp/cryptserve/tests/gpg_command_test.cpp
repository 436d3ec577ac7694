/*
 * Checks the gpg argument lists that encodeArguments, decodeArguments and keyListArguments build
 * from GpgSettings and a RunFiles triple. It also checks the Windows command-line quoting done by
 * windowsCommandLine, and that Secret and wipe leave no text behind. Argument lists are compared
 * as one space-joined string, so a word holding a blank (the key ring path) looks the same as two
 * words; the quoting test covers blanks separately.
 */
#include "qlpgp/cryptserve/gpg_command.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ql::cryptserve {
namespace {

// Joins the words with single blanks and no leading blank: {"a", "b"} gives "a b", and an empty
// list gives "".
std::string joined(const std::vector<std::string>& a) {
  std::string s;
  for (const auto& w : a) s += (s.empty() ? "" : " ") + w;
  return s;
}

bool has(const std::vector<std::string>& a, const std::string& w) { return std::find(a.begin(), a.end(), w) != a.end(); }

// Fixed input, output and status paths shared by every case, so the expected strings can spell
// them out.
const RunFiles kFiles{"/w/in.txt", "/w/out.txt", "/w/status.txt"};

TEST(GpgCommand, EncodeArgumentsPerMode) {
  GpgSettings s;
  s.armorOutput = true;
  s.textMode = true;
  const struct {
    EncodeMode mode;
    const char* expected;
  } cases[] = {
      {EncodeMode::Encrypt,
       "--batch --no-tty --yes --status-file /w/status.txt --trust-model always --textmode --armor "
       "--recipient a@x --recipient b@x --output /w/out.txt --encrypt /w/in.txt"},
      {EncodeMode::EncryptAndSign,
       "--batch --no-tty --yes --status-file /w/status.txt --pinentry-mode loopback --passphrase-fd 7 "
       "--trust-model always --textmode --local-user me@x --armor --recipient a@x --recipient b@x "
       "--output /w/out.txt --encrypt --sign /w/in.txt"},
      {EncodeMode::Sign,
       "--batch --no-tty --yes --status-file /w/status.txt --pinentry-mode loopback --passphrase-fd 7 "
       "--textmode --local-user me@x --output /w/out.txt --clearsign /w/in.txt"},
  };
  for (const auto& c : cases) {
    // Only the signing modes take a passphrase descriptor. Encrypt gets an empty one, and its
    // expected line carries neither --pinentry-mode nor --passphrase-fd.
    const std::string fd = c.mode == EncodeMode::Encrypt ? "" : "7";
    EXPECT_EQ(joined(encodeArguments(s, kFiles, c.mode, {"a@x", "b@x"}, "me@x", fd)), c.expected);
  }
}

TEST(GpgCommand, OptionFlagsRingsAndCharset) {
  GpgSettings s;
  // With default settings and an empty signer and descriptor, none of the optional words may
  // appear.
  auto plain = encodeArguments(s, kFiles, EncodeMode::Encrypt, {"a@x"}, "", "");
  EXPECT_FALSE(has(plain, "--armor"));
  EXPECT_FALSE(has(plain, "--textmode"));
  EXPECT_FALSE(has(plain, "--no-default-keyring"));
  EXPECT_FALSE(has(plain, "--charset"));
  EXPECT_FALSE(has(plain, "--passphrase-fd"));

  s.publicKeyRing = "C:\\Keys\\pub ring.gpg";
  s.secretKeyRing = "C:\\Keys\\sec.gpg";
  s.charset = "iso-8859-1";
  // The descriptor number is passed through as text, here "388", directly after --passphrase-fd.
  const std::string d = joined(decodeArguments(s, kFiles, "388"));
  EXPECT_EQ(d,
            "--batch --no-tty --yes --status-file /w/status.txt --no-default-keyring --keyring C:\\Keys\\pub ring.gpg "
            "--secret-keyring C:\\Keys\\sec.gpg --charset iso-8859-1 --pinentry-mode loopback --passphrase-fd 388 "
            "--output /w/out.txt --decrypt /w/in.txt");
  // A key name that starts with a dash is placed after "--", so gpg cannot take it for an option.
  EXPECT_EQ(joined(keyListArguments(s, "-bob")),
            "--batch --no-tty --with-colons --no-default-keyring --keyring C:\\Keys\\pub ring.gpg --list-keys -- -bob");
}

TEST(GpgCommand, WindowsCommandLinesQuoteWhatTheRuntimeSplits) {
  const struct {
    std::vector<std::string> words;
    const char* line;
  } cases[] = {
      {{"C:\\Program Files\\GnuPG\\bin\\gpg.exe", "--batch"}, "\"C:\\Program Files\\GnuPG\\bin\\gpg.exe\" --batch"},
      {{"gpg.exe", "C:\\Temp\\in.txt"}, "gpg.exe C:\\Temp\\in.txt"},
      {{"gpg.exe", ""}, "gpg.exe \"\""},
      {{"gpg.exe", "a \"b\""}, "gpg.exe \"a \\\"b\\\"\""},
      {{"gpg.exe", "C:\\my dir\\"}, "gpg.exe \"C:\\my dir\\\\\""},
      {{"gpg.exe", "x\\\"y"}, "gpg.exe \"x\\\\\\\"y\""},
      {{"gpg.exe", "tab\there"}, "gpg.exe \"tab\there\""},
  };
  // The first word is the program and the rest are its arguments. The expected lines quote only
  // empty words and words with blanks, tabs or quotes. Backslashes are doubled only where they
  // come before a quote, including the closing quote.
  for (const auto& c : cases) {
    const std::vector<std::string> rest(c.words.begin() + 1, c.words.end());
    EXPECT_EQ(windowsCommandLine(c.words[0], rest), c.line);
  }
}

TEST(GpgCommand, SecretsAreEmptiedWhenMovedOrCleared) {
  // The text is longer than a typical small-string buffer, so the case covers moving a heap-held
  // passphrase, after which the moved-from Secret must report empty.
  Secret a(std::string("a passphrase longer than the small-string buffer"));
  Secret b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.text(), "a passphrase longer than the small-string buffer");
  char bytes[] = "secret";
  // The size passed to wipe includes the terminating zero, so all seven bytes must come back zero.
  wipe(bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(sizeof bytes, '\0'));
  b.clear();
  EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace ql::cryptserve
