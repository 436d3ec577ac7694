// The GnuPG server's members as the back-end calls them, in order, against a recording stand-in
// of the server object that answers the codes a case gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "qlpgp/pgp_action.h"
#include "qlpgp/plugin_protocol.h"
#include "qlpgp/plugin_texts.h"

namespace ql::qlpgp {
namespace {

// State shared by the fixture and every RecordingServer it creates. Servers append each call as
// text to calls and answer with the codes held here, while objects and released count
// constructions and destructions.
struct Script {
  std::vector<std::string> calls;
  std::map<std::string, long> keyCodes;   // key -> KeyCheck code (1 when missing)
  std::map<std::string, long> addCodes;   // key -> AddRecipient code (1 when missing)
  long operationCode = 1;
  // Filled in the order signature status, signer text, message kind, result code, as the rows in
  // DecryptOrderAndResults set it.
  GnuPGServer::DecryptResult decrypt{3, "Bob <bob@example.com> (0x0A0B0C0D)", 3, 1};
  // A value of 0 makes the back-end report text 28 instead of the date that signatureDate wrote.
  long dateCode = 1;
  // Makes the factory throw, to test a server that cannot be created.
  bool failOnCreate = false;
  int objects = 0;
  int released = 0;
};

// Setters only record, and operations record and then answer from the Script, so calls holds the
// back-end's exact sequence of member calls.
class RecordingServer : public GnuPGServer {
 public:
  // Counting in both constructor and destructor lets tests check one server per run and its
  // release on failure paths too.
  explicit RecordingServer(Script& s) : s_(s) { ++s_.objects; }
  ~RecordingServer() override { ++s_.released; }
  void setProgramPath(const std::string& p) override { note("ProgramPath=" + p); }
  void setPublicKeyRing(const std::string& p) override { note("PublicKeyRing=" + p); }
  void setSecretKeyRing(const std::string& p) override { note("SecretKeyRing=" + p); }
  void setSigningKey(const std::string& k, long f) override { note("SetSigningKey(" + k + "," + std::to_string(f) + ")"); }
  // Keys not listed answer 1, the code the passing tests treat as success.
  long keyCheck(const std::string& k, long f) override {
    note("KeyCheck(" + k + "," + std::to_string(f) + ")");
    auto it = s_.keyCodes.find(k);
    return it == s_.keyCodes.end() ? 1 : it->second;
  }
  long addRecipient(const std::string& k) override {
    note("AddRecipient(" + k + ")");
    auto it = s_.addCodes.find(k);
    return it == s_.addCodes.end() ? 1 : it->second;
  }
  void setOptionFlags(bool a, bool t) override { note(std::string("Flags=") + (a ? "1" : "0") + (t ? "1" : "0")); }
  void setPlainText(const std::string& t) override { note("PlainText=" + t); }
  void setCipherText(const std::string& t) override { note("CipherText=" + t); }
  void setPgp2Mode(bool on) override { note(std::string("Pgp2Mode=") + (on ? "1" : "0")); }
  void setCharset(const std::string& c) override { note("Charset=" + c); }
  long encrypt() override { return op("Encrypt"); }
  long encryptAndSign() override { return op("EncryptAndSign"); }
  long sign() override { return op("Sign"); }
  DecryptResult decrypt() override {
    note("Decrypt");
    return s_.decrypt;
  }
  std::string resultText() override {
    note("ResultText");
    // A fixed answer, so a test can see it copied into the job's ciphertext.
    return "ARMOURED";
  }
  std::string plainText() override {
    note("PlainText?");
    return "klar";
  }
  // The date is written even when the code reports failure, which lets a test show that the
  // back-end then ignores it.
  long signatureDate(std::string& date) override {
    note("SignatureDate");
    date = "13.12.2026 18:00:00";
    return s_.dateCode;
  }

 private:
  void note(const std::string& c) { s_.calls.push_back(c); }
  long op(const char* name) {
    note(name);
    return s_.operationCode;
  }
  Script& s_;
};

// Each backend() builds a fresh ServerBackend over the current script, options and existing set,
// so a row can reset script and call it again.
class ServerBackendTest : public ::testing::Test {
 protected:
  ServerBackend backend() {
    return ServerBackend(
        [this](std::uintptr_t) -> std::unique_ptr<GnuPGServer> {
          if (script.failOnCreate) throw ServerFailure("Klasse nicht registriert");
          return std::make_unique<RecordingServer>(script);
        },
        options, [this](const std::string& p) { return existing.count(p) > 0; });
  }
  // The own and signing keys are copied from options, so options must be set before a job is
  // built.
  PgpJob job(const char* recipients = "Bob\tbob@example.com\tAl\tal@example.com") {
    PgpJob j;
    j.recp.listParse(recipients);
    j.plaintext = "Text\r\n";
    j.ciphertext = "CIPHER\r\n";
    j.charset = "iso-8859-1";
    j.encryptWithOwnKey = options.encryptWithOwnKey;
    j.defaultSignKey = options.defaultSignKey;
    return j;
  }
  Script script;
  PluginOptions options;
  std::set<std::string> existing;
};

// The secret ring is configured but absent from existing, so it is never set, while the public
// ring is. All keys are checked before any recipient is added, the own key last with flag 1, and
// the program path gets gpg.exe appended.
TEST_F(ServerBackendTest, EncryptAndSignCallsTheMembersInOrder) {
  options.pgpPath = "C:\\Program Files\\GnuPG";
  options.pubKeyRing = "C:\\k\\pub.gpg";
  options.secKeyRing = "C:\\k\\missing.gpg";
  options.encryptWithOwnKey = "me@example.com";
  options.defaultSignKey = "0xAABBCCDD";
  existing = {"C:\\k\\pub.gpg"};
  PgpJob j = job();
  ASSERT_EQ(backend().encryptAndSign(j, kModeEncryptAndSign), kActionDone) << j.lastErrorString;
  std::vector<std::string> want = {"ProgramPath=C:\\Program Files\\GnuPG\\gpg.exe",
                                   "PublicKeyRing=C:\\k\\pub.gpg",
                                   "KeyCheck(bob@example.com,0)",
                                   "KeyCheck(al@example.com,0)",
                                   "KeyCheck(me@example.com,1)",
                                   "AddRecipient(bob@example.com)",
                                   "AddRecipient(al@example.com)",
                                   "AddRecipient(me@example.com)",
                                   "SetSigningKey(0xAABBCCDD,1)",
                                   "Flags=11",
                                   "PlainText=Text\r\n",
                                   "Pgp2Mode=0",
                                   "Charset=iso-8859-1",
                                   "EncryptAndSign",
                                   "ResultText"};
  EXPECT_EQ(script.calls, want);
  EXPECT_EQ(j.ciphertext, "ARMOURED");
  // One server object per operation, and it is released once the operation finishes.
  EXPECT_EQ(script.objects, 1);
  EXPECT_EQ(script.released, 1);
}

// Sign checks no recipient keys, Encrypt sets no signer, and the pgp2Mode option reaches every
// mode.
TEST_F(ServerBackendTest, ModesCallTheirOperation) {
  options.defaultSignKey = "signer";
  options.pgp2Mode = true;
  struct Row {
    int mode;
    const char* operation;
    bool checksKeys;
    bool setsSigner;
  } rows[] = {{kModeSign, "Sign", false, true},
              {kModeEncrypt, "Encrypt", true, false},
              {kModeEncryptAndSign, "EncryptAndSign", true, true}};
  for (const Row& r : rows) {
    // Resetting discards the previous row's calls and counters.
    script = Script{};
    PgpJob j = job("Bob\tbob@example.com");
    ASSERT_EQ(backend().encryptAndSign(j, r.mode), kActionDone) << r.operation;
    auto has = [&](const std::string& c) {
      return std::find(script.calls.begin(), script.calls.end(), c) != script.calls.end();
    };
    EXPECT_TRUE(has(r.operation)) << r.operation;
    EXPECT_EQ(has("KeyCheck(bob@example.com,0)"), r.checksKeys) << r.operation;
    EXPECT_EQ(has("SetSigningKey(signer,1)"), r.setsSigner) << r.operation;
    EXPECT_TRUE(has("Pgp2Mode=1"));
    EXPECT_FALSE(has("ProgramPath=gpg.exe"));  // no path configured: the server's own
  }
}

// The back-end stops at the first failing check or assignment and still releases the server.
// Recipients are named by their list name, the own key by its address, and key-check failures add
// the status text in parentheses.
TEST_F(ServerBackendTest, KeyCheckAndAssignmentFailures) {
  options.encryptWithOwnKey = "me@example.com";
  struct Row {
    const char* name;
    std::map<std::string, long> keyCodes, addCodes;
    int error;
    std::string text;
    // Recorded calls up to and including the failing one; with no path or rings set, the list
    // starts at the first KeyCheck. Own key not assigned, for example, is three KeyCheck plus
    // three AddRecipient calls, giving 6.
    std::size_t callsBeforeStop;
  } rows[] = {
      {"second recipient has no key", {{"al@example.com", 19}}, {}, kNoKeyForRecipient,
       pluginText(4) + "Al (" + pluginText(30) + ")", 2},
      {"own key missing", {{"me@example.com", 17}}, {}, kNoKeyForRecipient,
       pluginText(29) + "me@example.com (" + pluginText(25) + ")", 3},
      {"recipient not assigned", {}, {{"bob@example.com", 0}}, kRecipientNotAssigned, pluginText(6) + "Bob", 4},
      {"own key not assigned", {}, {{"me@example.com", 8}}, kRecipientNotAssigned, pluginText(6) + "me@example.com",
       6},
  };
  for (const Row& r : rows) {
    script = Script{};
    script.keyCodes = r.keyCodes;
    script.addCodes = r.addCodes;
    PgpJob j = job();
    EXPECT_EQ(backend().encryptAndSign(j, kModeEncrypt), kActionFailed) << r.name;
    EXPECT_EQ(j.lastErrorNumber, r.error) << r.name;
    EXPECT_EQ(j.lastErrorString, r.text) << r.name;
    EXPECT_EQ(script.calls.size(), r.callsBeforeStop) << r.name;
    EXPECT_EQ(script.released, 1) << r.name;
  }
}

// Only 1 succeeds and 16 cancels. Codes 15 and 22 fail and mark the passphrase wrong, and every
// failure carries kBackendError with serverStatusText of the code.
TEST_F(ServerBackendTest, OperationCodesGiveResults) {
  struct Row {
    long code;
    ActionResult result;
    bool wrong;
  } rows[] = {{1, kActionDone, false},    {16, kActionCancelled, false}, {15, kActionFailed, true},
              {22, kActionFailed, true},  {18, kActionFailed, false},    {-1, kActionFailed, false},
              {99, kActionFailed, false}};
  for (const Row& r : rows) {
    script = Script{};
    script.operationCode = r.code;
    PgpJob j = job();
    EXPECT_EQ(backend().encryptAndSign(j, kModeSign), r.result) << r.code;
    EXPECT_EQ(j.wrongPassphrase, r.wrong) << r.code;
    if (r.result == kActionFailed) {
      EXPECT_EQ(j.lastErrorNumber, kBackendError);
      EXPECT_EQ(j.lastErrorString, serverStatusText(r.code));
    }
  }
  script = Script{};
  // A throw from the factory gives kBackendFailed, with the exception's message as the error text.
  script.failOnCreate = true;
  PgpJob j = job();
  EXPECT_EQ(backend().decryptAndVerify(j), kActionFailed);
  EXPECT_EQ(j.lastErrorNumber, kBackendFailed);
  EXPECT_EQ(j.lastErrorString, "Klasse nicht registriert");
}

// Decryption sets flags, cipher text, PGP2 mode and charset, then decrypts and reads back the
// plain text and signature date. No path or ring calls appear because none is configured.
TEST_F(ServerBackendTest, DecryptOrderAndResults) {
  PgpJob j = job();
  ASSERT_EQ(backend().decryptAndVerify(j), kActionDone);
  std::vector<std::string> want = {"Flags=11",   "CipherText=CIPHER\r\n", "Pgp2Mode=0", "Charset=iso-8859-1",
                                   "Decrypt",    "PlainText?",            "SignatureDate"};
  EXPECT_EQ(script.calls, want);
  EXPECT_EQ(j.msgType, 3);
  EXPECT_EQ(j.plaintext, "klar");
  EXPECT_EQ(j.signatureState, 10);
  EXPECT_EQ(j.signatureInfo, "Bob <bob@example.com> (0x0A0B0C0D)");
  EXPECT_EQ(j.signatureDate, "13.12.2026 18:00:00");

  // Kind 0 fails with text 27, and kind 1 clears the signature values. A date code of 0 gives text
  // 28 as the date, and codes 16 and 22 cancel or fail with message type 0.
  struct Row {
    long kind, sigStatus, code, dateCode;
    ActionResult result;
    int msgType, state;
    const char* date;
  } rows[] = {
      {1, 3, 1, 1, kActionDone, 1, 0, ""},           // encrypted only: signature values cleared
      {2, 2, 1, 1, kActionDone, 2, 2, "13.12.2026 18:00:00"},
      {2, 1, 1, 0, kActionDone, 2, 1, nullptr},      // no date: message 28
      {0, 0, 1, 1, kActionFailed, 0, 0, ""},
      {1, 0, 16, 1, kActionCancelled, 0, 0, ""},
      {1, 0, 22, 1, kActionFailed, 0, 0, ""},
  };
  for (const Row& r : rows) {
    script = Script{};
    script.decrypt = {r.sigStatus, "info", r.kind, r.code};
    script.dateCode = r.dateCode;
    PgpJob k = job();
    EXPECT_EQ(backend().decryptAndVerify(k), r.result) << r.kind << "/" << r.code;
    EXPECT_EQ(k.msgType, r.msgType) << r.kind;
    EXPECT_EQ(k.signatureState, r.state) << r.kind;
    // A null date in a row means the expected date is text 28.
    EXPECT_EQ(k.signatureDate, r.date ? std::string(r.date) : pluginText(28)) << r.kind;
    if (r.kind == 0) {
      EXPECT_EQ(k.lastErrorString, pluginText(27));
    }
    if (r.code == 22) {
      EXPECT_TRUE(k.wrongPassphrase);
    }
  }
}

}  // namespace
}  // namespace ql::qlpgp
