// The server's operations against Debian's gpg, with a key set made for the run. Each case's
// status output is compared with the one recorded for the stand-in gpg.exe of the Wine tests
// (QL_RECORD_GPG_FIXTURES=1 records them anew).
#include "qlpgp/cryptserve/gnupg_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "base/tests/temp_dir.h"
#include "qlpgp/cryptserve/process_runner_posix.h"

namespace ql::cryptserve {
namespace {

namespace fs = std::filesystem;

// An absolute path, so the tests never depend on PATH.
const std::string kGpg = "/usr/bin/gpg";
// Test keys' passphrases; they reach gpg only through the pipe.
const char* const kAlicePass = "alice pass";
// Passphrase of the expired key; it is used only to sign verify-expired in SetUpTestSuite.
const char* const kOldPass = "old pass";
// Holds non-ASCII bytes and CRLF line ends, so round trips check both. "Zweite Zeile." is the line
// the checks search for and verify-bad tampers with.
const std::string kPlain = "Gr\xFC\xDF" "e aus Quillo.\r\nZweite Zeile.\r\n";

// A file that does not exist reads as an empty string.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates any earlier content.
void writeText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Value after the first occurrence of option, e.g. {"--output", "/t/o"} gives "/t/o". Empty if
// option is missing or is the last argument.
std::string argAfter(const std::vector<std::string>& a, const std::string& option) {
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] == option) return a[i + 1];
  return {};
}

// 64-bit FNV-1a, as the stand-in gpg.exe computes it.
std::uint64_t fnv1a(const std::string& text) {
  // XOR each byte in, then multiply; unsigned arithmetic wraps modulo 2^64. Bytes are taken
  // unsigned, so high bytes are not sign-extended.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// One run as the stand-in replays it.
struct RecordedRun {
  // Also forms part of the fixture file names written for each run.
  std::string passphrase;  // "none", "empty", "wrong" or "right"
  std::string status, output;
  // Each argument followed by a space; used to check that no passphrase is on the command line.
  std::string commandLine;
};

// Runs the real gpg and keeps what each run wrote, telling the passphrases apart without keeping them.
class RecordingRunner : public ProcessRunner {
 public:
  // One entry per process run through this runner, in call order.
  std::vector<RecordedRun> runs;
  std::string rightPassphrase;
  ProcessResult run(const std::string& program,
                    const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                    const Secret* passphrase, const std::string& stdoutFile) override {
    std::vector<std::string> used;
    // Wraps the caller's argument builder so the exact list the inner runner used is kept.
    const ProcessResult r = inner_.run(
        program,
        [&](const std::string& fd) {
          used = arguments(fd);
          return used;
        },
        passphrase, stdoutFile);
    RecordedRun rec;
    for (const auto& a : used) rec.commandLine += a + " ";
    // Example: a null passphrase gives "none", "" gives "empty", and "falsch" against kAlicePass
    // gives "wrong".
    rec.passphrase = !passphrase ? "none"
                     : passphrase->empty() ? "empty"
                     : passphrase->text() == rightPassphrase ? "right"
                                                             : "wrong";
    // Status and output are read back from the files named by the arguments. Runs without them
    // keep empty strings, which is how key checks are later told apart.
    const std::string status = argAfter(used, "--status-file");
    if (!status.empty()) rec.status = readText(status);
    const std::string out = argAfter(used, "--output");
    if (!out.empty()) rec.output = readText(out);
    runs.push_back(rec);
    return r;
  }

 private:
  PosixProcessRunner inner_;
};

// gpg itself, for making the key set and the messages.
std::string gpg(const std::vector<std::string>& args, const char* passphrase = nullptr) {
  // Shared by every call; gpg.out is overwritten on each run.
  static ql::testing::TempDir scratch;
  PosixProcessRunner runner;
  Secret secret(passphrase ? passphrase : "");
  const std::string out = scratch.file("gpg.out");
  // Loopback pinentry makes gpg take the passphrase from the descriptor instead of prompting.
  std::vector<std::string> full = {"--batch", "--no-tty", "--quiet", "--yes", "--pinentry-mode", "loopback"};
  const ProcessResult r = runner.run(
      kGpg,
      [&](const std::string& fd) {
        auto a = full;
        // --passphrase-fd is added only when the runner supplies a non-empty descriptor name.
        if (!fd.empty()) a.insert(a.end(), {"--passphrase-fd", fd});
        a.insert(a.end(), args.begin(), args.end());
        return a;
      },
      passphrase ? &secret : nullptr, out);
  EXPECT_TRUE(r.started) << r.error;
  // "--output -" sends gpg's output to stdout, which lands in this file.
  return readText(out);
}

// Takes the first fpr record of the colon listing. Its fingerprint follows "fpr" and nine colons,
// e.g. "fpr:::::::::ABCD:" gives "ABCD". Empty if no key matches.
std::string fingerprint(const std::string& who) {
  const std::string listing = gpg({"--with-colons", "--list-keys", who});
  const auto at = listing.find("\nfpr:");
  if (at == std::string::npos) return {};
  const auto start = at + 1 + std::string("fpr:::::::::").size();
  return listing.substr(start, listing.find(':', start) - start);
}

class GnuPGSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new ql::testing::TempDir;
    // Owner-only access, since gpg warns about a home directory others can read.
    fs::permissions(home_->path(), fs::perms::owner_all, fs::perm_options::replace);
    // every passphrase question must reach the server: the agent keeps none
    writeText(home_->path() / "gpg-agent.conf", "default-cache-ttl 0\nmax-cache-ttl 0\n");
    // Every later gpg run in the process, including the session's, uses this home.
    setenv("GNUPGHOME", home_->path().c_str(), 1);
    // Alice gets a signing key and an encryption subkey under kAlicePass. Bob's key uses an empty
    // passphrase, so decrypting to him asks no question.
    gpg({"--quick-gen-key", "Alice Example <alice@example.com>", "rsa2048", "sign", "never"}, kAlicePass);
    gpg({"--quick-add-key", fingerprint("alice@example.com"), "rsa2048", "encr", "never"}, kAlicePass);
    gpg({"--passphrase", "", "--quick-gen-key", "Bob Example <bob@example.com>", "ed25519", "sign", "never"});
    gpg({"--passphrase", "", "--quick-add-key", fingerprint("bob@example.com"), "cv25519", "encr", "never"});
    gpg({"--faked-system-time", "20150101T000000", "--quick-gen-key", "Old <old@example.com>", "ed25519", "sign",
         "2015-06-01"},
        kOldPass);
    gpg({"--faked-system-time", "20150101T000000", "--quick-add-key", fingerprint("old@example.com"), "cv25519",
         "encr", "2015-06-01"},
        kOldPass);
    // Gone's key is revoked and Eve's deleted after the messages are made, giving the revoked and
    // unknown-key cases.
    for (const char* who : {"Gone <gone@example.com>", "Eve <eve@example.com>"}) {
      gpg({"--passphrase", "", "--quick-gen-key", std::string(who), "ed25519", "sign", "never"});
    }
    gpg({"--passphrase", "", "--quick-add-key", fingerprint("gone@example.com"), "cv25519", "encr", "never"});
    gpg({"--passphrase", "", "--quick-add-key", fingerprint("eve@example.com"), "cv25519", "encr", "never"});

    const ql::testing::TempDir& h = *home_;
    const std::string plain = h.write("plain.txt", kPlain);
    // Extra options go before the signing options.
    auto clearsign = [&](const std::string& who, const char* pass, std::vector<std::string> extra) {
      std::vector<std::string> a = std::move(extra);
      a.insert(a.end(), {"--local-user", fingerprint(who), "--output", "-", "--clearsign", plain});
      return gpg(a, pass);
    };
    messages_["verify-good"] = clearsign("bob@example.com", nullptr, {});
    std::string tampered = messages_["verify-good"];
    // Replaced by a word of the same length, so the message still parses but the signature fails
    // as bad.
    tampered.replace(tampered.find("Zweite"), 6, "Dritte");
    messages_["verify-bad"] = tampered;
    // Signed at a faked time inside the key's validity, so the signature itself is good.
    messages_["verify-expired"] = clearsign("old@example.com", kOldPass, {"--faked-system-time", "20150201T000000"});
    messages_["verify-revoked"] = clearsign("gone@example.com", nullptr, {});
    messages_["verify-unknown"] = clearsign("eve@example.com", nullptr, {});
    // Its only recipient, Eve, is deleted later, so no secret key matches.
    messages_["decrypt-not-for-us"] =
        gpg({"--trust-model", "always", "--armor", "--recipient", fingerprint("eve@example.com"), "--output", "-",
             "--encrypt", plain});
    // Encrypted to Alice and signed by Bob, so decrypting asks for Alice's passphrase and reports
    // Bob's good signature.
    messages_["decrypt"] = gpg({"--trust-model", "always", "--armor", "--recipient", fingerprint("alice@example.com"),
                                "--local-user", fingerprint("bob@example.com"), "--output", "-", "--encrypt", "--sign",
                                plain});
    messages_["decrypt-no-passphrase"] =
        gpg({"--trust-model", "always", "--armor", "--recipient", fingerprint("bob@example.com"), "--output", "-",
             "--encrypt", plain});
    // Plain text with no OpenPGP data at all.
    messages_["no-data"] = kPlain;
    // revoke gone's key, forget eve's
    const std::string gone = fingerprint("gone@example.com");
    // gpg stores this certificate with a colon before each armor line so it is not imported by
    // accident; erasing those colons makes --import read it.
    std::string revocation = readText(h.path() / "openpgp-revocs.d" / (gone + ".rev"));
    for (std::size_t at; (at = revocation.find(":-----")) != std::string::npos;) revocation.erase(at, 1);
    gpg({"--import", h.write("gone.rev", revocation)});
    gpg({"--delete-secret-and-public-key", fingerprint("eve@example.com")});
  }
  // Stops the agent started for this home before the folder is deleted.
  static void TearDownTestSuite() {
    PosixProcessRunner runner;
    runner.run("/usr/bin/gpgconf", [](const std::string&) { return std::vector<std::string>{"--kill", "gpg-agent"}; },
               nullptr, {});
    delete home_;
    home_ = nullptr;
  }

  static ql::testing::TempDir* home_;
  static std::map<std::string, std::string> messages_;
};
ql::testing::TempDir* GnuPGSessionTest::home_ = nullptr;
std::map<std::string, std::string> GnuPGSessionTest::messages_;

enum class Op { Encrypt, EncryptAndSign, Sign, Decrypt };

const char* opName(Op op) {
  switch (op) {
    case Op::Encrypt: return "encrypt";
    case Op::EncryptAndSign: return "encrypt-sign";
    case Op::Sign: return "sign";
    case Op::Decrypt: return "decrypt";
  }
  return "";
}

// An answer to the passphrase question: a passphrase, "" for none, or nullptr to cancel.
struct Case {
  const char* name;
  Op op;
  const char* signer;  // or recipient for Encrypt; the right passphrase's key
  std::vector<const char*> answers;
  int code, kind, signature;
  const char* signerInInfo;
  std::vector<bool> wrongFlags;  // as the questions were asked
};

struct Outcome {
  int code = -1, kind = 0, signature = 0;
  std::string info, result;
};

// What the server would answer from a recorded status text for one run.
Outcome fromRecorded(Op op, const std::string& status, bool written) {
  Outcome o;
  const StatusFacts f = parseStatus(status);
  if (op == Op::Decrypt) {
    o.code = decodeResult(f, 0, written);
    o.kind = messageKind(f);
    o.signature = f.signature;
  } else {
    o.code = encodeResult(f, written ? 0 : 2, written);
  }
  return o;
}

TEST_F(GnuPGSessionTest, OperationsAgainstGpgGiveTheStatusCodes) {
  const Case cases[] = {
      {"encrypt", Op::Encrypt, "bob@example.com", {}, kSuccess, 0, 0, "", {}},
      {"encrypt-sign", Op::EncryptAndSign, "alice@example.com", {kAlicePass}, kSuccess, 0, 0, "", {false}},
      {"sign", Op::Sign, "alice@example.com", {"falsch", kAlicePass}, kSuccess, 0, 0, "", {false, true}},
      {"sign-cancel", Op::Sign, "alice@example.com", {nullptr}, kCancelled, 0, 0, "", {false}},
      {"decrypt", Op::Decrypt, "alice@example.com", {"falsch", kAlicePass}, kSuccess, kEncryptedAndSigned,
       kGoodSignature, "Bob Example <bob@example.com>", {false, true}},
      {"decrypt-wrong", Op::Decrypt, "alice@example.com", {"eins", "zwei", "drei"}, kPassphraseWrong, 0, 0, "",
       {false, true, true}},
      {"decrypt-empty", Op::Decrypt, "alice@example.com", {""}, kPassphraseMissing, 0, 0, "", {false}},
      {"decrypt-cancel", Op::Decrypt, "alice@example.com", {"falsch", nullptr}, kCancelled, 0, 0, "", {false, true}},
      {"decrypt-no-passphrase", Op::Decrypt, "bob@example.com", {}, kSuccess, kEncrypted, kNoSignature, "", {}},
      {"decrypt-not-for-us", Op::Decrypt, "", {}, kNoMatchingKey, 0, 0, "", {}},
      {"verify-good", Op::Decrypt, "", {}, kSuccess, kSigned, kGoodSignature, "Bob Example <bob@example.com>", {}},
      {"verify-bad", Op::Decrypt, "", {}, kSuccess, kSigned, kBadSignature, "Bob Example <bob@example.com>", {}},
      {"verify-unknown", Op::Decrypt, "", {}, kSuccess, kSigned, kKeyNotAvailable, "", {}},
      {"verify-expired", Op::Decrypt, "", {}, kSuccess, kSigned, kGoodSignature, "Old <old@example.com>", {}},
      {"verify-revoked", Op::Decrypt, "", {}, kSuccess, kSigned, kBadSignature, "Gone <gone@example.com>", {}},
      {"no-data", Op::Decrypt, "", {}, kNoData, 0, 0, "", {}},
  };
  const char* fixtures = QL_CRYPTSERVE_FIXTURES;
  // Record mode is on whenever the variable is set, whatever its value.
  const bool record = std::getenv("QL_RECORD_GPG_FIXTURES") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh runner per case keeps runner.runs limited to that case.
    RecordingRunner runner;
    runner.rightPassphrase = kAlicePass;
    std::vector<bool> flags;
    std::size_t next = 0;
    GnuPGSession session(
        runner,
        [&](bool wrong) {
          flags.push_back(wrong);
          PassphraseAnswer a;
          // Questions beyond the list are cancelled. Example: decrypt-cancel answers "falsch" and
          // then cancels on the second question.
          const char* answer = next < c.answers.size() ? c.answers[next++] : nullptr;
          a.cancel = answer == nullptr;
          if (answer) a.passphrase = Secret(answer);
          return a;
        },
        home_->path());
    session.programPath = kGpg;
    session.settings.armorOutput = session.settings.textMode = true;
    Outcome live;
    std::string input;
    if (c.op == Op::Decrypt) {
      // The wrong, empty and cancel cases reuse the "decrypt" message.
      input = session.cipherText = messages_.at(c.name == std::string("decrypt-wrong") ||
                                                        c.name == std::string("decrypt-empty") ||
                                                        c.name == std::string("decrypt-cancel")
                                                    ? "decrypt"
                                                    : c.name);
      const DecodeOutcome d = session.decrypt();
      live = {d.code, d.messageKind, d.signatureStatus, d.signatureInfo, session.resultText()};
    } else {
      input = session.plainText = kPlain;
      if (c.op == Op::Encrypt) {
        ASSERT_EQ(session.addRecipient(c.signer), kSuccess);
        live.code = session.encrypt();
      } else {
        ASSERT_EQ(session.addRecipient("bob@example.com"), kSuccess);
        session.setSigningKey(c.signer, 1);
        live.code = c.op == Op::Sign ? session.sign() : session.encryptAndSign();
      }
      live.result = session.resultText();
    }
    EXPECT_EQ(live.code, c.code);
    EXPECT_EQ(flags, c.wrongFlags);
    // passphrases went through the pipe only
    for (const RecordedRun& r : runner.runs) {
      EXPECT_NE(r.commandLine.find("--batch"), std::string::npos);
      for (const char* answer : c.answers)
        if (answer && *answer) {
          EXPECT_EQ(r.commandLine.find(answer), std::string::npos) << r.commandLine;
        }
    }
    if (c.op == Op::Decrypt && live.code == kSuccess) {
      EXPECT_EQ(live.kind, c.kind);
      EXPECT_EQ(live.signature, c.signature);
      if (c.signature != kNoSignature) {
        if (*c.signerInInfo) {
          EXPECT_EQ(live.info.rfind(c.signerInInfo, 0), 0u) << live.info;
        }
        // The info must name a key id starting with "0x" even when no user id is expected.
        EXPECT_NE(live.info.find("0x"), std::string::npos) << live.info;
        // a date where gpg could check the signature or at least read it; a bad one has none
        std::string date;
        const bool dated = std::string(c.name) != "verify-bad";
        EXPECT_EQ(session.signatureDate(date), dated ? kSuccess : kNoData);
        EXPECT_EQ(date.size(), dated ? 19u : 0u) << date;
      }
      if (c.signature != kBadSignature) {
        EXPECT_NE(live.result.find("Zweite Zeile."), std::string::npos);
      }
    }
    if (c.op != Op::Decrypt && live.code == kSuccess) {
      const char* head = c.op == Op::Sign ? "-----BEGIN PGP SIGNED MESSAGE-----" : "-----BEGIN PGP MESSAGE-----";
      EXPECT_EQ(live.result.rfind(head, 0), 0u) << live.result;
      // what the server made, gpg reads back
      GnuPGSession back(runner, [](bool) { return PassphraseAnswer{false, Secret(kAlicePass)}; }, home_->path());
      back.programPath = kGpg;
      back.cipherText = live.result;
      const DecodeOutcome d = back.decrypt();
      EXPECT_EQ(d.code, kSuccess);
      EXPECT_EQ(d.messageKind, c.op == Op::Encrypt ? kEncrypted : c.op == Op::Sign ? kSigned : kEncryptedAndSigned);
      EXPECT_EQ(back.resultText().find("Gr\xFC\xDF" "e aus Quillo."), 0u);
      runner.runs.pop_back();
    }

    // the recorded runs: what the stand-in gpg.exe replays
    const fs::path base = fs::path(fixtures) / c.name;
    // Recording writes the fixtures and skips the comparison below.
    if (record) {
      fs::create_directories(fixtures);
      // the stand-in tells the right passphrase by this hash alone
      writeText(fs::path(fixtures) / "right-passphrase.fnv", std::to_string(fnv1a(kAlicePass)) + "\n");
      writeText(base.string() + ".op", std::string(opName(c.op)) + "\n");
      writeText(base.string() + ".in", input);
      for (const RecordedRun& r : runner.runs) {
        // A run with no passphrase and no status file is a key check, which needs no recorded
        // status.
        if (r.passphrase == "none" && r.status.empty()) continue;  // key checks
        // Example: the sign case writes sign.wrong.status and then sign.right.status, each with
        // its .out.
        writeText(base.string() + "." + r.passphrase + ".status", r.status);
        writeText(base.string() + "." + r.passphrase + ".out", r.output);
      }
      continue;
    }
    // Both outcomes go through fromRecorded; whether the output file is non-empty decides
    // "written".
    for (const RecordedRun& r : runner.runs) {
      if (r.passphrase == "none" && r.status.empty()) continue;
      const std::string file = base.string() + "." + r.passphrase + ".status";
      ASSERT_TRUE(fs::exists(file)) << file;
      const Outcome now = fromRecorded(c.op, r.status, !r.output.empty());
      const Outcome then = fromRecorded(c.op, readText(file), !readText(base.string() + "." + r.passphrase + ".out").empty());
      EXPECT_EQ(then.code, now.code) << file;
      EXPECT_EQ(then.kind, now.kind) << file;
      EXPECT_EQ(then.signature, now.signature) << file;
    }
  }
}

TEST_F(GnuPGSessionTest, KeyChecksAndRequestsWithoutGpgWork) {
  const struct {
    const char* key;
    int code;
  } cases[] = {
      {"alice@example.com", kSuccess}, {"bob@example.com", kSuccess},  {"old@example.com", kKeyUnusable},
      {"gone@example.com", kKeyUnusable}, {"eve@example.com", kNoMatchingKey}, {"nobody@example.com", kNoMatchingKey},
      {"", kValueError},
  };
  RecordingRunner runner;
  const bool record = std::getenv("QL_RECORD_GPG_FIXTURES") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A null passphrase handler, since key checks and failed requests never ask.
    GnuPGSession session(runner, nullptr, home_->path());
    session.programPath = kGpg;
    EXPECT_EQ(session.keyCheck(c.key, 0), c.code);
    EXPECT_EQ(session.addRecipient(c.key), c.code);
    // A recipient is kept only when the key check succeeds.
    EXPECT_EQ(session.recipients().size(), c.code == kSuccess ? 1u : 0u);
    // Writes each key's colon listing to keys-<key>.colons; the empty key has no listing.
    if (record && *c.key) {
      // the listing, for the stand-in
      PosixProcessRunner plain;
      const std::string file = std::string(QL_CRYPTSERVE_FIXTURES) + "/keys-" + c.key + ".colons";
      plain.run(kGpg, [&](const std::string&) { return keyListArguments({}, c.key); }, nullptr, file);
    }
  }

  GnuPGSession session(runner, nullptr, home_->path());
  session.programPath = kGpg;
  // Text is checked before recipients, so with neither set the result is kNoData.
  EXPECT_EQ(session.encrypt(), kNoData);  // nothing to encrypt
  session.plainText = kPlain;
  EXPECT_EQ(session.encrypt(), kMissingRequest);  // no recipient
  ASSERT_EQ(session.addRecipient("bob@example.com"), kSuccess);
  session.pgp2Mode = true;
  EXPECT_EQ(session.encrypt(), kNoPgp2Mode);  // Debian's gpg is GnuPG 2
  session.pgp2Mode = false;
  // A program path to a missing file and an empty one both fail before gpg runs.
  session.programPath = home_->file("no-such-gpg");
  EXPECT_EQ(session.encrypt(), kCannotRun);
  session.programPath.clear();
  EXPECT_EQ(session.encrypt(), kCannotRun);
}

}  // namespace
}  // namespace ql::cryptserve
