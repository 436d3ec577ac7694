// The PGP library back-end over the library's own code (natively, the same functions the DLL
// exports), with the test key set Debian's gpg made, beside gpg itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sys/wait.h>

#include "base/tests/temp_dir.h"
#include "pgpbridge/bridge.h"
#include "qlpgp/action_runner.h"
#include "qlpgp/plugin_texts.h"

namespace ql::qlpgp {
namespace {

// Paths inside the directory named by QL_PGP_KEYSET: gpg's home, and the public and secret rings
// the library reads. If the variable is unset, the paths start at the root.
struct Keyset {
  std::string dir = std::getenv("QL_PGP_KEYSET") ? std::getenv("QL_PGP_KEYSET") : "";
  std::string gnupg() const { return dir + "/gnupg"; }
  std::string pkr() const { return dir + "/pubring.pkr"; }
  std::string skr() const { return dir + "/secring.skr"; }
};

// Each test key's passphrase is its name followed by " pass".
std::string passphraseOf(const std::string& name) { return name + " pass"; }

// gpg on the key set, the passphrase (if any) through its standard input, never its arguments.
struct GpgResult {
  int rc = -1;
  std::string output, status;
};
// Runs gpg once on a temporary input file and returns its exit code, output file and status file.
// rc stays -1 if the pipe cannot be opened or gpg did not exit normally.
GpgResult gpg(const std::string& args, const std::string& input, const std::string& passphrase = {}) {
  testing::TempDir tmp;
  std::string in = tmp.write("in", input);
  // Loopback pinentry with --passphrase-fd 0 lets the passphrase come through the pipe; without a
  // passphrase no fd option is given. The paths are single-quoted for the shell.
  std::string cmd = "gpg --homedir '" + Keyset().gnupg() + "' --batch --no-tty --yes --pinentry-mode loopback " +
                    (passphrase.empty() ? "" : "--passphrase-fd 0 ") + "--status-file '" + tmp.file("status") +
                    "' --output '" + tmp.file("out") + "' " + args + " '" + in + "' 2>/dev/null";
  // The pipe is gpg's standard input and is used only for the passphrase; the text goes in as a
  // file.
  FILE* p = popen(cmd.c_str(), "w");
  if (!p) return {};
  if (!passphrase.empty()) std::fputs((passphrase + "\n").c_str(), p);
  int rc = pclose(p);
  GpgResult r;
  // WEXITSTATUS is used only for a normal exit; a process killed by a signal reports -1.
  r.rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.output = testing::readFile(tmp.file("out"));
  r.status = testing::readFile(tmp.file("status"));
  return r;
}

// The library's functions as the plug-in binds them from the DLL.
class BridgeLibrary : public PgpLibrary {
 public:
  // Forwards each call to the bridge, casting the plug-in's callback types to the bridge's. It
  // counts the preference calls and ring-path calls so tests can see when rings are handed over.
  explicit BridgeLibrary(pgpbridge::Bridge& b) : b_(b) {}
  int getPreferencesCalls = 0;
  int setPathsCalls = 0;
  // Always reports loaded; the load outcome is set on the bridge instead.
  bool loaded(std::string&) override { return true; }
  std::int32_t encodeBuffer(const char* data, std::int32_t length, std::uint8_t options, const char* signKey,
                            char* recipients, QlpgpPassphraseCallback passphrase, QlpgpEncodeOutput output) override {
    return b_.encodeBuffer(data, length, options, signKey, recipients,
                           reinterpret_cast<PGPBPassphraseCallback>(passphrase),
                           reinterpret_cast<PGPBEncodeOutputCallback>(output));
  }
  std::int32_t decodeBuffer(const char* data, std::int32_t length, std::uint8_t options,
                            QlpgpPassphraseCallback passphrase, QlpgpDecodeOutput output) override {
    return b_.decodeBuffer(data, length, options, reinterpret_cast<PGPBPassphraseCallback>(passphrase),
                           reinterpret_cast<PGPBDecodeOutputCallback>(output));
  }
  std::int32_t getPreferences(char* k, char* p, char* s) override {
    ++getPreferencesCalls;
    return b_.getPreferences(k, p, s);
  }
  std::int32_t setKeyFilePaths(const char* p, const char* s) override {
    ++setPathsCalls;
    return b_.setKeyFilePaths(p, s);
  }
  std::int32_t errorString(std::int32_t code, char* buffer) override { return b_.errorString(code, buffer); }

 private:
  pgpbridge::Bridge& b_;
};

// Answers in turn what a user would type; "<cancel>" cancels.
class TypedPassphrases : public PassphraseSource {
 public:
  std::deque<std::string> answers;
  std::vector<bool> wrongFlags;
  int forgets = 0;
  int beeps = 0;
  // Records each previousWrong flag. It answers 1 with the next passphrase, or 2 without touching
  // passphrase when the queue is empty or its front is "<cancel>"; that entry is not removed.
  int ask(std::uintptr_t, bool previousWrong, std::string& passphrase) override {
    wrongFlags.push_back(previousWrong);
    if (answers.empty() || answers.front() == "<cancel>") return 2;
    passphrase = answers.front();
    answers.pop_front();
    return 1;
  }
  void forget() override { ++forgets; }
  void beep() override { ++beeps; }
};

// Host for the runner: an in-memory clipboard, the parsed replies and a forget count. Owner and
// kind are dropped.
class Host : public ActionHost {
 public:
  explicit Host(PgpBackend& b) : b_(b) {}
  std::string clipboard;
  std::vector<Reply> replies;
  int forgets = 0;
  std::string clipboardText() override { return clipboard; }
  void setClipboardText(const std::string& t) override { clipboard = t; }
  void reply(std::uintptr_t, unsigned, const std::string& bytes) override { replies.push_back(parseReply(bytes)); }
  PgpBackend& backend() override { return b_; }
  void forgetPassphrase() override { ++forgets; }

 private:
  PgpBackend& b_;
};

class LibraryBackendTest : public ::testing::Test {
 protected:
  // Fails with a note if the key set is missing and sets the bridge's load outcome to success. It
  // then writes a preferences file naming the key set's two rings into a temporary folder the
  // bridge reads.
  void SetUp() override {
    ASSERT_TRUE(fileExists(keys.pkr())) << "no key set in QL_PGP_KEYSET";
    bridge.setLoadOutcome(0, true, pgpbridge::versionText("1.0.0.0", true));
    bridge.rings().prefs().setFolder(prefs.dir());
    prefs.write("PGPprefs.txt", "PublicKeyringFile=\"" + keys.pkr() + "\"\r\nPrivateKeyringFile=\"" + keys.skr() +
                                    "\"\r\n");
  }
  // Encrypts the given text from the clipboard through the queue, with no owner set. The reference
  // into host.replies is valid only until the next request.
  const Reply& encrypt(const std::string& text, int mode, const std::string& recipients) {
    host.clipboard = text;
    ActionRequest r;
    r.kind = kEncryptClipboard;
    r.requestId = "e" + std::to_string(++ids);
    r.mode = mode;
    r.recipients = recipients;
    runner.enqueue(kEncryptClipboard, actionRequestText(r));
    runner.runNext();
    return host.replies.back();
  }
  const Reply& decrypt(const std::string& text) {
    host.clipboard = text;
    // The decrypt request lines are the id, owner 0 and the charset, each ending in CR LF.
    runner.enqueue(kDecrypt, "d" + std::to_string(++ids) + "\r\n0\r\niso-8859-1\r\n");
    runner.runNext();
    return host.replies.back();
  }

  Keyset keys;
  testing::TempDir prefs;
  pgpbridge::Bridge bridge;
  BridgeLibrary library{bridge};
  PluginOptions options;
  TypedPassphrases typed;
  // Member order matters: library, options and typed exist before the back-end, and the back-end
  // exists before the host and runner that refer to it.
  LibraryBackend backend{library, options, typed};
  Host host{backend};
  ActionRunner runner{host, options};
  int ids = 0;
};

// Holds Latin-1 bytes for umlauts and sharp s, so a round trip must keep 8-bit text unchanged.
const std::string kText = "Hallo Bob,\r\nGr\xfc\xdf" "e aus M\xfcnchen.\r\n";

TEST_F(LibraryBackendTest, EncryptedAndSignedTextComesBackBetweenItsNeighbours) {
  options.defaultSignKey = "alice@example.com";
  // One passphrase to sign and one to decrypt for the recipient; both are asked with the wrong
  // flag false.
  typed.answers = {passphraseOf("alice"), passphraseOf("bob")};
  const Reply& e = encrypt(kText, kModeEncryptAndSign, "Bob\tbob@example.com");
  ASSERT_EQ(e.result, 1) << e.text;
  std::string armoured = host.clipboard;
  // The clipboard must begin with the armour header.
  ASSERT_EQ(armoured.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
  const Reply& d = decrypt("Vorher\r\n" + armoured + "Nachher\r\n");
  ASSERT_EQ(d.result, 1) << d.text;
  EXPECT_EQ(host.clipboard, "Vorher\r\n" + kText + "Nachher\r\n");
  // encrypted and signed, good signature by alice
  EXPECT_EQ(d.text.substr(0, 5), "3\t10\t");
  EXPECT_NE(d.text.find("Alice Example <alice@example.com> (0x"), std::string::npos) << d.text;
  EXPECT_EQ(typed.wrongFlags, (std::vector<bool>{false, false}));
  EXPECT_EQ(library.getPreferencesCalls, 0);  // no rings configured: the preferences' rings
}

// gpg, given the recipient's passphrase, must decrypt the clipboard to the original text byte for
// byte.
TEST_F(LibraryBackendTest, GpgDecryptsWhatThePluginEncrypts) {
  const Reply& e = encrypt(kText, kModeEncrypt, "Alice\talice@example.com");
  ASSERT_EQ(e.result, 1) << e.text;
  GpgResult r = gpg("--decrypt", host.clipboard, passphraseOf("alice"));
  EXPECT_EQ(r.rc, 0) << r.status;
  EXPECT_EQ(r.output, kText);
  EXPECT_TRUE(typed.wrongFlags.empty());  // encrypting alone asks nothing
}

// A gpg clear signature verifies with its text left in the clipboard, unless removeSigAfterVerify
// is set. Changing a word changes the reported state.
TEST_F(LibraryBackendTest, WhatGpgSignsIsVerifiedGood) {
  GpgResult s = gpg("--local-user bob@example.com --clearsign", kText, passphraseOf("bob"));
  ASSERT_EQ(s.rc, 0) << s.status;
  std::string signedText = s.output;
  // Inserts CR before each bare LF. The search resumes at at + 2 because an insert shifts the LF
  // one place to the right.
  for (std::size_t at = signedText.find('\n'); at != std::string::npos; at = signedText.find('\n', at + 2))
    if (at == 0 || signedText[at - 1] != '\r') signedText.insert(at, "\r");
  const Reply& d = decrypt("Text davor\r\n" + signedText);
  ASSERT_EQ(d.result, 1) << d.text;
  EXPECT_EQ(d.text.substr(0, 5), "2\t10\t") << d.text;
  EXPECT_NE(d.text.find("Bob Example <bob@example.com>"), std::string::npos) << d.text;
  EXPECT_EQ(host.clipboard, "Text davor\r\n" + signedText);  // verified only, the text stays

  // With removeSigAfterVerify set, the armour is dropped and only the signed text stays after the
  // leading text.
  options.removeSigAfterVerify = true;
  const Reply& stripped = decrypt("Text davor\r\n" + signedText);
  ASSERT_EQ(stripped.result, 1);
  EXPECT_EQ(host.clipboard, "Text davor\r\n" + kText);

  // a changed text no longer verifies
  std::string changed = signedText;
  // Altering the signed text after signing must change the reported signature state, while the
  // result stays 1.
  changed.replace(changed.find("Hallo"), 5, "Hello");
  const Reply& bad = decrypt(changed);
  ASSERT_EQ(bad.result, 1) << bad.text;
  EXPECT_EQ(bad.text.substr(0, 4), "2\t2\t") << bad.text;
}

// Three wrong passphrases are retried before the right fourth one, and each retry forgets and
// beeps. A fourth wrong one ends with the back-end error, and a cancel gives result 2.
TEST_F(LibraryBackendTest, WrongPassphrasesThenRightAndTheFourthWrongOne) {
  options.defaultSignKey = "alice@example.com";
  typed.answers = {"falsch1", "falsch2", "falsch3", passphraseOf("alice")};
  const Reply& ok = encrypt(kText, kModeSign, "Bob\tbob@example.com");
  EXPECT_EQ(ok.result, 1) << ok.text;
  // Only the first question has the wrong flag false; each later one follows a rejected
  // passphrase.
  EXPECT_EQ(typed.wrongFlags, (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(typed.forgets, 3);
  EXPECT_EQ(typed.beeps, 3);

  // Resets the answers and counters. Assignment keeps the object the back-end was built with.
  typed = TypedPassphrases{};
  typed.answers = {"f1", "f2", "f3", "f4", passphraseOf("alice")};
  const Reply& no = encrypt(kText, kModeSign, "Bob\tbob@example.com");
  EXPECT_EQ(no.result, 0);
  EXPECT_EQ(no.error, kBackendError);
  EXPECT_EQ(no.text, pluginText(23));
  // Asked only four times, so the fifth answer is never used.
  EXPECT_EQ(typed.wrongFlags.size(), 4u);
  // The host forgets once, when the run fails.
  EXPECT_EQ(host.forgets, 1);

  typed = TypedPassphrases{};
  typed.answers = {"<cancel>"};
  const Reply& cancelled = encrypt(kText, kModeSign, "Bob\tbob@example.com");
  EXPECT_EQ(cancelled.result, 2);
  EXPECT_EQ(cancelled.error, 0);
}

// Missing recipient keys are reported by display name joined with "; ", and a missing own key by
// its address. PGP 2 mode appends a further text, and a text with no PGP block fails too.
TEST_F(LibraryBackendTest, MissingKeysAreNamedByDisplayName) {
  struct Row {
    const char* name;
    const char* recipients;
    std::string ownKey;
    bool pgp2;
    std::string text;
  } rows[] = {
      {"second recipient", "Bob\tbob@example.com\tNiemand Da\tnobody@example.com", "", false,
       pluginText(4) + "Niemand Da"},
      {"two missing", "Wer\twho@example.com\tBob\tbob@example.com\tNiemand\tnobody@example.com", "", false,
       pluginText(4) + "Wer; Niemand"},
      {"own key missing", "Bob\tbob@example.com", "me@nowhere.example", false,
       pluginText(29) + "me@nowhere.example"},
      {"PGP 2 mode says so", "Niemand\tnobody@example.com", "", true,
       pluginText(4) + "Niemand " + pluginText(47)},
  };
  // options persist between rows, so every row sets both fields.
  for (const Row& r : rows) {
    options.encryptWithOwnKey = r.ownKey;
    options.pgp2Mode = r.pgp2;
    const Reply& e = encrypt(kText, kModeEncrypt, r.recipients);
    EXPECT_EQ(e.result, 0) << r.name;
    EXPECT_EQ(e.error, kBackendError) << r.name;
    EXPECT_EQ(e.text, r.text) << r.name;
  }
  const Reply& none = decrypt("kein PGP hier\r\n");
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.error, kBackendError);
  EXPECT_EQ(none.text, pluginText(27));
}

// Rings from the options are compared with the preferences' pair and handed over only when they
// differ. Without a preferences file the run fails with kLibraryInit.
TEST_F(LibraryBackendTest, ConfiguredRingsAreHandedOverOnlyWhenTheyDiffer) {
  prefs.write("PGPprefs.txt", "PublicKeyringFile=\"/nowhere/pub.pkr\"\r\nPrivateKeyringFile=\"/nowhere/sec.skr\"\r\n");
  options.pubKeyRing = keys.pkr();
  options.secKeyRing = keys.skr();
  ASSERT_EQ(encrypt(kText, kModeEncrypt, "Bob\tbob@example.com").result, 1) << host.replies.back().text;
  // The preferences name other rings: one read and one handover.
  EXPECT_EQ(library.getPreferencesCalls, 1);
  EXPECT_EQ(library.setPathsCalls, 1);

  prefs.write("PGPprefs.txt", "PublicKeyringFile=\"" + keys.pkr() + "\"\r\nPrivateKeyringFile=\"" + keys.skr() + "\"\r\n");
  ASSERT_EQ(encrypt(kText, kModeEncrypt, "Bob\tbob@example.com").result, 1);
  EXPECT_EQ(library.getPreferencesCalls, 2);
  EXPECT_EQ(library.setPathsCalls, 1);  // the same pair: nothing handed over

  // Emptied and then removed, so the library finds no preferences file at all.
  prefs.write("PGPprefs.txt", "");
  std::remove((prefs.dir() + "PGPprefs.txt").c_str());
  const Reply& e = encrypt(kText, kModeEncrypt, "Bob\tbob@example.com");
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.error, kLibraryInit);
  EXPECT_EQ(e.text.rfind(pluginText(37), 0), 0u) << e.text;
  // The prefix is followed by further detail.
  EXPECT_GT(e.text.size(), pluginText(37).size());
}

// libraryLoadError joins a common prefix with a text chosen by load success and code. Success with
// 0 gives an empty string, and a failed load gives the same text as code 126.
TEST(LibraryLoad, OutcomeTexts) {
  EXPECT_EQ(libraryLoadError(true, 0), "");
  EXPECT_EQ(libraryLoadError(false, 0), pluginText(36) + pluginText(44));
  EXPECT_EQ(libraryLoadError(true, -1), pluginText(36) + pluginText(38));
  EXPECT_EQ(libraryLoadError(true, -6), pluginText(36) + pluginText(43));
  EXPECT_EQ(libraryLoadError(true, 126), pluginText(36) + pluginText(44));
}

}  // namespace
}  // namespace ql::qlpgp
