// The actions against a clipboard and replies kept in memory: the errors each action reports,
// the queue of waiting requests, and the file written in place only after success.
#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "qlpgp/action_runner.h"
#include "qlpgp/plugin_texts.h"
#include "qlpgp/recipients.h"

namespace ql::qlpgp {
namespace {

// Brackets the text as its "encryption" and keeps what it was handed, so that the action's
// preparation of the text can be checked; the result is the case's.
class BracketingBackend : public PgpBackend {
 public:
  // Both overrides return this value. A case sets it to kActionCancelled or kActionFailed to drive
  // the runner's other outcomes.
  ActionResult result = kActionDone;
  // Holds copies of each job as it was handed in, before the back-end changes it, so tests can
  // check what the runner prepared.
  std::vector<PgpJob> seen;
  ActionResult encryptAndSign(PgpJob& job, int mode) override {
    seen.push_back(job);
    modes.push_back(mode);
    // The ciphertext is set even on failure. The failure cases then show it is discarded: the
    // clipboard and the file stay unchanged.
    job.ciphertext = "[" + job.plaintext + "]";
    // On failure it reports the back-end error, the expected text and wrongPassphrase.
    // CancelAndWrongPassphrase expects this to make the host forget the passphrase once.
    if (result == kActionFailed) {
      job.lastErrorNumber = kBackendError;
      job.lastErrorString = pluginText(23);
      job.wrongPassphrase = true;
    }
    return result;
  }
  ActionResult decryptAndVerify(PgpJob& job) override {
    seen.push_back(job);
    // Fixed verification results. DecryptKeepsTheTextAroundTheBlock expects them in the reply text
    // joined by tabs, ending with an empty field.
    job.msgType = 3;
    job.signatureState = 10;
    job.signatureInfo = "Bob (0x01020304)";
    job.signatureDate = "heute";
    job.plaintext = "KLAR\r\n";
    return result;
  }
  // Each mode passed to encryptAndSign, in call order, so a test can check that queued requests
  // run first in, first out.
  std::vector<int> modes;
};

// Records everything the runner does outward: the clipboard text, the number of writes, each reply
// after parseReply, and passphrase forgets.
class FakeHost : public ActionHost {
 public:
  std::string clipboard;
  int clipboardWrites = 0;
  struct Sent {
    std::uintptr_t owner;
    unsigned kind;
    Reply reply;
  };
  std::vector<Sent> replies;
  // The back-end given to the runner. SetUp points it at the bracketing one, and rows may swap in
  // a NoBackend.
  PgpBackend* use = nullptr;
  int forgets = 0;
  std::string clipboardText() override { return clipboard; }
  void setClipboardText(const std::string& t) override {
    clipboard = t;
    ++clipboardWrites;
  }
  void reply(std::uintptr_t owner, unsigned kind, const std::string& bytes) override {
    replies.push_back({owner, kind, parseReply(bytes)});
  }
  PgpBackend& backend() override { return *use; }
  void forgetPassphrase() override { ++forgets; }
};

// Builds one record of spaces with the name and address placed at the offsets from recipients.h;
// listReadBytes trims them back.
std::string recipientRecord(const std::string& user, const std::string& address) {
  std::string r(kRecipientRecordSize, ' ');
  r.replace(kRecipientUserOffset, user.size(), user);
  r.replace(kRecipientAddressOffset, address.size(), address);
  return r;
}

class ActionRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { host.use = &bracketing; }
  // Serialises a clipboard-encryption request with ids c1, c2, ... in call order and owner 500,
  // which the reply and the job carry back.
  std::string clip(int mode, const char* recipients, int width = 0, bool convert = false) {
    ActionRequest r;
    r.kind = kEncryptClipboard;
    r.requestId = "c" + std::to_string(++ids);
    r.owner = 500;
    r.mode = mode;
    r.lineWidth = width;
    r.convert = convert;
    r.recipients = recipients;
    return actionRequestText(r);
  }
  // Serialises a request to encrypt a file in place, with owner 600. dots and lineEnd set the
  // request's dot flag and line-end flag.
  std::string file(const std::string& path, const std::string& rcp, bool dots = false, bool lineEnd = false) {
    ActionRequest r;
    r.kind = kEncryptFile;
    r.requestId = "f" + std::to_string(++ids);
    r.owner = 600;
    r.mode = kModeEncrypt;
    r.filePath = path;
    r.dotFlag = dots;
    r.lineEndFlag = lineEnd;
    r.recipientFile = rcp;
    return actionRequestText(r);
  }
  // The returned reference points into host.replies. Read it before the next runOne, which may
  // reallocate the vector.
  const Reply& runOne(unsigned kind, const std::string& text) {
    runner.enqueue(kind, text);
    runner.runNext();
    return host.replies.back().reply;
  }
  FakeHost host;
  BracketingBackend bracketing;
  PluginOptions options;
  // Declared after host and options, so both exist when the runner is built with references to
  // them.
  ActionRunner runner{host, options};
  testing::TempDir dir;
  int ids = 0;
};

// Each row is a request that must fail before the clipboard is written. It checks result 0, its
// error code and text, a reply kind equal to the request kind, and no clipboard write.
TEST_F(ActionRunnerTest, ErrorRepliesOfTheActions) {
  std::string rcp = dir.write("ok.rcp", recipientRecord("Bob", "bob@example.com"));
  std::string emptyRcp = dir.write("none.rcp", "");
  std::string emptyFile = dir.write("empty.txt", "");
  std::string text = dir.write("m.txt", "Hallo");
  NoBackend none;
  struct Row {
    const char* name;
    const char* clipboard;
    bool noBackend;
    unsigned kind;
    std::string request;
    int error;
    std::string text;
  } rows[] = {
      {"no recipients", "Text", false, kEncryptClipboard, clip(2, ""), kNoRecipients, ""},
      {"sign only still needs recipients", "Text", false, kEncryptClipboard, clip(1, "\tx@y"), kNoRecipients, ""},
      {"empty clipboard to encrypt", "", false, kEncryptClipboard, clip(2, "Bob\tbob@x"), kClipboardEmpty, ""},
      {"empty clipboard to decrypt", "", false, kDecrypt, "d1\r\n500\r\n\r\n", kClipboardEmpty, ""},
      {"recipient file missing", "", false, kEncryptFile, file(text, dir.file("no.rcp")), kRecipientFileUnreadable,
       dir.file("no.rcp") + ", " + pluginText(5)},
      {"recipient file empty", "", false, kEncryptFile, file(text, emptyRcp), kNoRecipients, ""},
      {"input file missing", "", false, kEncryptFile, file(dir.file("no.txt"), rcp), kFileUnreadable,
       dir.file("no.txt") + ", " + pluginText(5)},
      {"input file empty", "", false, kEncryptFile, file(emptyFile, rcp), kBackendError, ""},
      {"no back-end: encrypt", "Text", true, kEncryptClipboard, clip(3, "Bob\tbob@x"), kBackendError, pluginText(35)},
      {"no back-end: decrypt", "Text", true, kDecrypt, "d2\r\n500\r\n\r\n", kBackendError, pluginText(35)},
  };
  for (const Row& r : rows) {
    host.clipboard = r.clipboard;
    host.clipboardWrites = 0;
    // NoBackend replaces the bracketing back-end only for its rows; every other row restores the
    // bracketing one.
    host.use = r.noBackend ? static_cast<PgpBackend*>(&none) : &bracketing;
    const Reply& reply = runOne(r.kind, r.request);
    EXPECT_EQ(reply.result, 0) << r.name;
    EXPECT_EQ(reply.error, r.error) << r.name;
    EXPECT_EQ(reply.text, r.text) << r.name;
    EXPECT_EQ(host.replies.back().kind, r.kind) << r.name;
    EXPECT_EQ(host.clipboardWrites, 0) << r.name;
  }
  EXPECT_FALSE(fileExists(dir.file("no.txt")));  // a missing input file is not created
  // Every row is rejected before the bracketing back-end sees a job, including the empty input
  // file.
  EXPECT_TRUE(bracketing.seen.empty());
}

// Three requests are queued before any of them runs. runNext handles one per call until pending is
// false, and each reply keeps its own request id and owner.
TEST_F(ActionRunnerTest, EveryQueuedRequestGetsItsOwnReply) {
  host.clipboard = "Text";
  runner.enqueue(kEncryptClipboard, clip(2, "Bob\tbob@x"));
  runner.enqueue(kEncryptClipboard, clip(1, "Al\tal@x"));
  runner.enqueue(kDecrypt, "d9\r\n700\r\nutf-8\r\n");
  int runs = 0;
  while (runner.pending()) {
    runner.runNext();
    ++runs;
  }
  EXPECT_EQ(runs, 3);
  ASSERT_EQ(host.replies.size(), 3u);
  EXPECT_EQ(host.replies[0].reply.requestId, "c1");
  EXPECT_EQ(host.replies[1].reply.requestId, "c2");
  EXPECT_EQ(host.replies[2].reply.requestId, "d9");
  EXPECT_EQ(host.replies[2].owner, 700u);
  EXPECT_EQ(host.replies[2].kind, kDecrypt);
  // Only the two encrypt requests reach encryptAndSign, in queue order.
  EXPECT_EQ(bracketing.modes, (std::vector<int>{2, 1}));
  for (const auto& s : host.replies) EXPECT_EQ(s.reply.result, 1) << s.reply.requestId;
}

// Width 10 with convert set: the umlauts and sharp s become ue and ss, and the text is wrapped at
// 10 columns with CR LF before encryption. The bracketed result then replaces the clipboard.
TEST_F(ActionRunnerTest, ClipboardTextIsPreparedAndReplaced) {
  options.encryptWithOwnKey = "me@x";
  options.defaultSignKey = "signer";
  host.clipboard = "Gr\xfc\xdf" "e an alle hier";
  const Reply& r = runOne(kEncryptClipboard, clip(3, "Bob\tbob@x\tAl\tal@x", 10, true));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(bracketing.seen.size(), 1u);
  const PgpJob& job = bracketing.seen[0];
  EXPECT_EQ(job.plaintext, "Gruesse an\r\nalle hier\r\n");
  // Both pairs of the tab-separated recipient text reach the job.
  EXPECT_EQ(job.recp.count(), 2u);
  EXPECT_EQ(job.encryptWithOwnKey, "me@x");
  EXPECT_EQ(job.defaultSignKey, "signer");
  EXPECT_EQ(job.ownerHwnd, 500u);
  EXPECT_EQ(host.clipboard, "[Gruesse an\r\nalle hier\r\n]");
}

// Only the armoured block, through its END line and CR LF, goes to the back-end. The text before
// and after the block is put back around the plaintext.
TEST_F(ActionRunnerTest, DecryptKeepsTheTextAroundTheBlock) {
  host.clipboard = "Vorher\r\n-----BEGIN PGP MESSAGE-----\r\n\r\nabc\r\n-----END PGP MESSAGE-----\r\nNachher";
  const Reply& r = runOne(kDecrypt, "d1\r\n500\r\niso-8859-1\r\n");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "3\t10\tBob (0x01020304)\theute\t");
  EXPECT_EQ(bracketing.seen[0].ciphertext, "-----BEGIN PGP MESSAGE-----\r\n\r\nabc\r\n-----END PGP MESSAGE-----\r\n");
  EXPECT_EQ(bracketing.seen[0].charset, "iso-8859-1");
  EXPECT_EQ(host.clipboard, "Vorher\r\nKLAR\r\nNachher");
}

// A cancel gives result 2 with no error. A failure with the wrong-passphrase flag gives result 0,
// makes the host forget the passphrase once and leaves the clipboard alone.
TEST_F(ActionRunnerTest, CancelAndWrongPassphrase) {
  host.clipboard = "Text";
  bracketing.result = kActionCancelled;
  const Reply& c = runOne(kEncryptClipboard, clip(1, "Bob\tbob@x"));
  EXPECT_EQ(c.result, 2);
  EXPECT_EQ(c.error, 0);
  EXPECT_EQ(c.text, "");
  bracketing.result = kActionFailed;
  const Reply& w = runOne(kEncryptClipboard, clip(1, "Bob\tbob@x"));
  EXPECT_EQ(w.result, 0);
  EXPECT_EQ(w.error, kBackendError);
  EXPECT_EQ(w.text, pluginText(23));
  EXPECT_EQ(host.forgets, 1);
  EXPECT_EQ(host.clipboard, "Text");
}

// A failed run must leave the file as it was and no .tmp beside it. A successful run rewrites the
// file with the ciphertext.
TEST_F(ActionRunnerTest, FileIsEncryptedInPlaceOnlyAfterSuccess) {
  // The second record has an empty user but still counts, because only the address is required.
  std::string rcp = dir.write("r.rcp", recipientRecord("Bob", "bob@example.com") + recipientRecord("", "al@x"));
  std::string path = dir.write("m.txt", "a\r\n.b");
  bracketing.result = kActionFailed;
  EXPECT_EQ(runOne(kEncryptFile, file(path, rcp)).result, 0);
  EXPECT_EQ(testing::readFile(path), "a\r\n.b");
  EXPECT_FALSE(fileExists(path + ".tmp"));

  bracketing.result = kActionDone;
  const Reply& ok = runOne(kEncryptFile, file(path, rcp, true, true));
  EXPECT_EQ(ok.result, 1) << ok.text;
  // The back-end gets the text with line ends added but the dot not yet doubled; the doubling
  // shows only in the written file.
  EXPECT_EQ(bracketing.seen.back().plaintext, "a\r\n.b\r\n\r\n");
  EXPECT_EQ(bracketing.seen.back().recp.count(), 2u);
  // the line end added and the dot after CR LF doubled
  EXPECT_EQ(testing::readFile(path), "[a\r\n..b\r\n\r\n]\r\n");
  // The reply goes to the owner carried by the file request.
  EXPECT_EQ(host.replies.back().owner, 600u);
}

}  // namespace
}  // namespace ql::qlpgp
