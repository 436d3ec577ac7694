/*
 * Carries out a PgpJob through one of three back-ends and writes results or an error number and
 * text into the job, returning done, cancelled or failed. NoBackend fails every request.
 * LibraryBackend calls a loaded PGP library whose C callbacks carry no context, so ActiveCall
 * points a file-scope pointer at the running backend for the length of each call; the callbacks
 * collect the passphrase answer and the output into that backend's members, which reset clears
 * first. ServerBackend gets one GnuPG server object per action from its factory, configures it,
 * runs the operation and maps the server's status codes onto the job.
 */
#include "qlpgp/pgp_action.h"

#include <cstring>
#include <vector>

#include "base/text.h"
#include "qlpgp/plugin_protocol.h"
#include "qlpgp/plugin_texts.h"

namespace ql::qlpgp {

namespace {

// Sets both error fields on the job and returns kActionFailed, so callers can write return
// fail(...); prepare ignores the return value.
ActionResult fail(PgpJob& job, int number, std::string text) {
  job.lastErrorNumber = number;
  job.lastErrorString = std::move(text);
  return kActionFailed;
}

// The library's callbacks carry no context: the back-end of the call that runs (one at a time).
LibraryBackend* activeLibraryBackend = nullptr;

// Clears the pointer on destruction, so callbacks arriving after the call see null and return at
// once; the single pointer allows only one library call at a time.
struct ActiveCall {
  explicit ActiveCall(LibraryBackend* b) { activeLibraryBackend = b; }
  ~ActiveCall() { activeLibraryBackend = nullptr; }
};

// Stops at the first NUL or after size bytes, whichever comes first: "ab\0cd" with size 5 gives
// "ab".
std::string cutAtNul(const char* buffer, std::size_t size) {
  std::size_t n = 0;
  while (n < size && buffer[n]) ++n;
  return std::string(buffer, n);
}

// Turns CRLF into LF, splits, trims each line and drops empty ones: "a\r\n\r\n b \r\n" gives {"a",
// "b"}.
std::vector<std::string> crLfLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string& line : split(replaceAll(text, "\r\n", "\n"), '\n')) {
    std::string t = trim(line);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace

// Both operations fail the same way, without touching the job's data.
ActionResult NoBackend::encryptAndSign(PgpJob& job, int) { return fail(job, kBackendError, pluginText(35)); }
ActionResult NoBackend::decryptAndVerify(PgpJob& job) { return fail(job, kBackendError, pluginText(35)); }

// ---- PGP library ----

std::string libraryLoadError(bool handle, long lastError) {
  // Success needs both a handle and a last error of 0; a handle with a nonzero error still yields
  // a message.
  if (handle && lastError == 0) return {};
  // -1 to -6: the part of the PGP installation that is missing, or a wrong version
  int number = lastError <= -1 && lastError >= -6 ? static_cast<int>(37 - lastError) : 44;
  return pluginText(36) + pluginText(number);
}

// Callbacks write into these members, so they must be cleared before each call or a previous job's
// output would leak into this one.
void LibraryBackend::reset(PgpJob& job) {
  owner_ = job.ownerHwnd;
  wrongCount_ = 0;
  abortedAfterWrong_ = false;
  output_.clear();
  outputType_ = 0;
  outputStatus_ = 0;
  outputInfo_.clear();
  outputDate_.clear();
}

bool LibraryBackend::prepare(PgpJob& job) {
  std::string error;
  if (!library_.loaded(error)) {
    fail(job, kLibraryInit, error);
    return false;
  }
  // With neither ring configured, the library's own key-ring preferences are used as they are.
  if (options_.pubKeyRing.empty() && options_.secKeyRing.empty()) return true;
  char defaultKey[kLibraryTextSize] = {};
  char pub[kLibraryTextSize] = {};
  char sec[kLibraryTextSize] = {};
  std::int32_t rc = library_.getPreferences(defaultKey, pub, sec);
  // The library signals success with 1; any other rc is the failing code passed to errorString
  // below.
  if (rc == 1) {
    std::string prefPub = cutAtNul(pub, sizeof pub), prefSec = cutAtNul(sec, sizeof sec);
    std::string wantPub = options_.pubKeyRing.empty() ? prefPub : options_.pubKeyRing;
    std::string wantSec = options_.secKeyRing.empty() ? prefSec : options_.secKeyRing;
    // The rings are compared case-insensitively; when they already match, setKeyFilePaths is
    // skipped.
    if (equalsNoCase(wantPub, prefPub) && equalsNoCase(wantSec, prefSec)) return true;
    rc = library_.setKeyFilePaths(wantPub.c_str(), wantSec.c_str());
    if (rc == 1) return true;
  }
  char text[kLibraryTextSize] = {};
  // If errorString itself does not return 1, message 46 stands in for the reason.
  std::string reason = library_.errorString(rc, text) == 1 ? cutAtNul(text, sizeof text) : pluginText(46);
  fail(job, kLibraryInit, pluginText(37) + reason);
  return false;
}

ActionResult LibraryBackend::libraryError(PgpJob& job, std::int32_t code) {
  char text[kLibraryTextSize] = {};
  std::string reason = library_.errorString(code, text) == 1 ? cutAtNul(text, sizeof text) : pluginText(46);
  return fail(job, kBackendError, reason);
}

ActionResult LibraryBackend::encryptAndSign(PgpJob& job, int mode) {
  reset(job);
  if (!prepare(job)) return kActionFailed;
  // The option byte is 1 for encrypt, 2 for sign, and 3 for any other mode; PGP 2 mode ORs in 32,
  // so encrypting in that mode gives 33.
  std::uint8_t options = mode == kModeEncrypt ? 1 : mode == kModeSign ? 2 : 3;
  if (options_.pgp2Mode) options |= 32;
  std::string recipients;
  if (mode == kModeEncrypt || mode == kModeEncryptAndSign) {
    recipients = job.recp.list();
    if (!job.encryptWithOwnKey.empty()) {
      // The own key goes on a line of its own: a CRLF is added only when the list is non-empty and
      // does not already end in one.
      if (!recipients.empty() && recipients.compare(recipients.size() - 2, 2, "\r\n") != 0) recipients += "\r\n";
      recipients += job.encryptWithOwnKey;
    }
  }
  // The recipients go in as a writable NUL-terminated buffer; on kLibNoKeyForRecipient the code
  // reads it back as the list of keys that were not found.
  std::vector<char> buffer(recipients.begin(), recipients.end());
  buffer.push_back('\0');
  std::int32_t rc;
  {
    ActiveCall active(this);
    rc = library_.encodeBuffer(job.plaintext.data(), static_cast<std::int32_t>(job.plaintext.size()), options,
                               job.defaultSignKey.empty() ? nullptr : job.defaultSignKey.c_str(),
                               buffer.data(), &LibraryBackend::passphraseCallback, &LibraryBackend::encodeOutput);
  }
  // Checked before rc: once the callback gives up after repeated wrong passphrases, the job
  // reports a wrong passphrase whatever rc the library returned.
  if (abortedAfterWrong_) {
    job.wrongPassphrase = true;
    return fail(job, kBackendError, pluginText(23));
  }
  if (rc == 1) {
    job.ciphertext = output_;
    return kActionDone;
  }
  if (rc == 0) return kActionCancelled;
  if (rc == kLibNoKeyForRecipient) {
    std::vector<std::string> missing = crLfLines(cutAtNul(buffer.data(), buffer.size()));
    // If the own key is among the missing ones, that message wins over the list of recipients.
    for (const std::string& line : missing)
      if (!job.encryptWithOwnKey.empty() && equalsNoCase(line, job.encryptWithOwnKey))
        return fail(job, kBackendError, pluginText(29) + job.encryptWithOwnKey);
    std::string names;
    // Each missing address is replaced by the user name findUser returns, when it returns one, and
    // the entries are joined with "; ".
    for (const std::string& address : missing) {
      std::string name = job.recp.findUser(address);
      names += (names.empty() ? "" : "; ") + (name.empty() ? address : name);
    }
    std::string text = pluginText(4) + names;
    if (options_.pgp2Mode) text += " " + pluginText(47);
    return fail(job, kBackendError, text);
  }
  if (rc == kLibUnusableSignKey) return fail(job, kBackendError, pluginText(45));
  return libraryError(job, rc);
}

ActionResult LibraryBackend::decryptAndVerify(PgpJob& job) {
  reset(job);
  if (!prepare(job)) return kActionFailed;
  std::int32_t rc;
  {
    ActiveCall active(this);
    rc = library_.decodeBuffer(job.ciphertext.data(), static_cast<std::int32_t>(job.ciphertext.size()), 0,
                               &LibraryBackend::passphraseCallback, &LibraryBackend::decodeOutput);
  }
  if (abortedAfterWrong_) {
    job.wrongPassphrase = true;
    return fail(job, kBackendError, pluginText(23));
  }
  if (rc == 0) return kActionCancelled;
  // the user's wording for a text without PGP data, as the GnuPG side reports it
  if (rc == kLibNoPgpData) return fail(job, kBackendError, pluginText(27));
  if (rc != 1) return libraryError(job, rc);
  job.msgType = outputType_;
  // Library status 1 becomes 2, 2 becomes 10, 3 becomes 1 and 4 stays 4; anything else, including
  // no signature record, gives 0.
  switch (outputStatus_) {
    case 1: job.signatureState = 2; break;
    case 2: job.signatureState = 10; break;
    case 3: job.signatureState = 1; break;
    case 4: job.signatureState = 4; break;
    default: job.signatureState = 0;
  }
  job.signatureInfo = outputInfo_;
  job.signatureDate = outputDate_;
  // Only types 1 and 3 carry plaintext; a signed-only type 2 leaves job.plaintext as it was, and
  // any other type fails with message 27.
  if (job.msgType == 1 || job.msgType == 3) {
    job.plaintext = output_;
    return kActionDone;
  }
  if (job.msgType == 2) return kActionDone;
  return fail(job, kBackendError, pluginText(27));
}

// Returns −1 to abort or 0 with the passphrase in buffer. Trace: the first ask has bad 0; the next
// three wrong reports raise wrongCount_ to 1, 2 and 3, each with a beep and a forgotten cached
// passphrase; the fourth wrong report aborts, so the user gets four attempts in all.
std::int32_t QLPGP_STDCALL LibraryBackend::passphraseCallback(char* buffer, const QlpgpKeyRecord*, std::int32_t bad) {
  LibraryBackend* self = activeLibraryBackend;
  if (!self || !buffer) return -1;
  if (bad) {
    if (self->wrongCount_ >= 3) {
      self->abortedAfterWrong_ = true;
      self->passphrases_.forget();
      return -1;
    }
    ++self->wrongCount_;
    self->passphrases_.beep();
    self->passphrases_.forget();
  }
  std::string passphrase;
  if (self->passphrases_.ask(self->owner_, bad != 0, passphrase) != 1) return -1;
  // At most kLibraryPassphraseSize − 1 (255) bytes are copied, leaving room for the terminating
  // NUL.
  std::size_t n = passphrase.size() < kLibraryPassphraseSize - 1 ? passphrase.size() : kLibraryPassphraseSize - 1;
  std::memcpy(buffer, passphrase.data(), n);
  buffer[n] = '\0';
  // The local copy is zeroed before it leaves scope.
  std::fill(passphrase.begin(), passphrase.end(), '\0');
  return 0;
}

void QLPGP_STDCALL LibraryBackend::encodeOutput(const char* text, std::int32_t length) {
  LibraryBackend* self = activeLibraryBackend;
  if (!self || !text || length <= 0) return;
  // Each call replaces output_, so only the latest output reported is kept.
  self->output_ = cutAtNul(text, static_cast<std::size_t>(length));
}

void QLPGP_STDCALL LibraryBackend::decodeOutput(const char* text, std::int32_t length, std::int32_t type,
                                                 const QlpgpSignatureRecord* signature) {
  LibraryBackend* self = activeLibraryBackend;
  if (!self) return;
  if (text && length > 0) self->output_ = cutAtNul(text, static_cast<std::size_t>(length));
  // The type is recorded on every call and the status whenever a record is present; user, key and
  // date are taken only for statuses 1 and 2, with null strings read as empty, giving info like
  // "user (key)".
  self->outputType_ = type;
  if (!signature) return;
  self->outputStatus_ = signature->status;
  if (signature->status == 1 || signature->status == 2) {
    std::string user = signature->userId ? signature->userId : "";
    std::string key = signature->keyId ? signature->keyId : "";
    self->outputInfo_ = user + " (" + key + ")";
    self->outputDate_ = signature->created ? signature->created : "";
  }
}

// ---- GnuPG server ----

void ServerBackend::setUp(GnuPGServer& server) {
  // The rings are set only when configured and the file exists; otherwise the server keeps its own
  // settings.
  if (!options_.pgpPath.empty()) server.setProgramPath(gpgProgramPath(options_.pgpPath));
  if (!options_.pubKeyRing.empty() && fileExists_(options_.pubKeyRing)) server.setPublicKeyRing(options_.pubKeyRing);
  if (!options_.secKeyRing.empty() && fileExists_(options_.secKeyRing)) server.setSecretKeyRing(options_.secKeyRing);
}

ActionResult ServerBackend::encryptAndSign(PgpJob& job, int mode) {
  // A null object and a ServerFailure thrown by the factory or the steps both end as
  // kBackendFailed with the failure's text.
  try {
    std::unique_ptr<GnuPGServer> server = factory_(job.ownerHwnd);
    if (!server) throw ServerFailure(pluginText(10));
    return encryptSteps(*server, job, mode);
  } catch (const ServerFailure& e) {
    return fail(job, kBackendFailed, e.what());
  }
}

ActionResult ServerBackend::encryptSteps(GnuPGServer& server, PgpJob& job, int mode) {
  setUp(server);
  const bool encrypting = mode == kModeEncrypt || mode == kModeEncryptAndSign;
  const std::string& own = job.encryptWithOwnKey;
  // All keys are checked before any recipient is added (recipients with flag 0, the own key with
  // flag 1), so one unknown key stops the job before addRecipient runs.
  if (encrypting) {
    for (std::size_t i = 0; i < job.recp.count(); ++i) {
      long code = server.keyCheck(job.recp.mail(i), 0);
      if (code != 1)
        return fail(job, kNoKeyForRecipient,
                    pluginText(4) + job.recp.user(i) + " (" + serverStatusText(code) + ")");
    }
    if (!own.empty()) {
      long code = server.keyCheck(own, 1);
      if (code != 1) return fail(job, kNoKeyForRecipient, pluginText(29) + own + " (" + serverStatusText(code) + ")");
    }
    for (std::size_t i = 0; i < job.recp.count(); ++i)
      if (server.addRecipient(job.recp.mail(i)) != 1)
        return fail(job, kRecipientNotAssigned, pluginText(6) + job.recp.user(i));
    if (!own.empty() && server.addRecipient(own) != 1) return fail(job, kRecipientNotAssigned, pluginText(6) + own);
  }
  // A signing key is set only for signing modes with a default key; otherwise the server chooses.
  if ((mode == kModeSign || mode == kModeEncryptAndSign) && !job.defaultSignKey.empty())
    server.setSigningKey(job.defaultSignKey, 1);
  server.setOptionFlags(true, true);
  server.setPlainText(job.plaintext);
  server.setPgp2Mode(options_.pgp2Mode);
  server.setCharset(job.charset);
  long code = mode == kModeEncrypt ? server.encrypt() : mode == kModeEncryptAndSign ? server.encryptAndSign()
                                                                                     : server.sign();
  if (code == 1) {
    job.ciphertext = server.resultText();
    return kActionDone;
  }
  // Code 16 means cancelled; codes 15 and 22 also mark the job as having a wrong passphrase.
  if (code == 16) return kActionCancelled;
  job.wrongPassphrase = code == 15 || code == 22;
  return fail(job, kBackendError, serverStatusText(code));
}

ActionResult ServerBackend::decryptAndVerify(PgpJob& job) {
  try {
    std::unique_ptr<GnuPGServer> server = factory_(job.ownerHwnd);
    if (!server) throw ServerFailure(pluginText(10));
    return decryptSteps(*server, job);
  } catch (const ServerFailure& e) {
    return fail(job, kBackendFailed, e.what());
  }
}

ActionResult ServerBackend::decryptSteps(GnuPGServer& server, PgpJob& job) {
  setUp(server);
  server.setOptionFlags(true, true);
  server.setCipherText(job.ciphertext);
  server.setPgp2Mode(options_.pgp2Mode);
  server.setCharset(job.charset);
  GnuPGServer::DecryptResult r = server.decrypt();
  if (r.code == 16) return kActionCancelled;
  if (r.code != 1) {
    job.wrongPassphrase = r.code == 15 || r.code == 22;
    return fail(job, kBackendError, serverStatusText(r.code));
  }
  // A message kind outside 1 to 3 fails with message 27.
  if (r.messageKind < 1 || r.messageKind > 3) return fail(job, kBackendError, pluginText(27));
  job.msgType = static_cast<int>(r.messageKind);
  if (job.msgType == 1 || job.msgType == 3) job.plaintext = server.plainText();
  // Encrypted-only messages clear the signature fields, so no earlier values remain in the job.
  if (job.msgType == 1) {
    job.signatureState = 0;
    job.signatureInfo.clear();
    job.signatureDate.clear();
    return kActionDone;
  }
  // This mapping differs from the library's: server status 2 gives 2, 3 gives 10, 1 gives 1, and
  // anything else gives 0, with no state 4.
  job.signatureState = r.signatureStatus == 2 ? 2 : r.signatureStatus == 3 ? 10 : r.signatureStatus == 1 ? 1 : 0;
  job.signatureInfo = r.signatureInfo;
  std::string date;
  // When the server returns no date, message 28 takes its place.
  job.signatureDate = server.signatureDate(date) == 1 ? date : pluginText(28);
  return kActionDone;
}

bool answerServerPassphrase(PassphraseSource& source, std::uintptr_t owner, bool wrong, std::string& passphrase) {
  // After a wrong passphrase the cached one is dropped first, so the source asks the user again
  // rather than repeating it; only an answer of 1 counts as success.
  if (wrong) source.forget();
  return source.ask(owner, wrong, passphrase) == 1;
}

}  // namespace ql::qlpgp
