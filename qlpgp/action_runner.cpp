/*
 * Carries out the plug-in's queued actions. runNext takes the oldest request off the queue, and
 * run dispatches it by kind to decrypt, encryptClipboard or encryptFile. Each of these builds a
 * PgpJob from the request and the options, calls the host's back-end and turns the result into an
 * Outcome. run then packs the outcome's result, error number and text into reply bytes for the
 * request's owner window. Result 1 means done, 2 cancelled and 0 failed, with the error code and
 * text filling in the rest.
 */
#include "qlpgp/action_runner.h"

#include "qlpgp/plugin_texts.h"
#include "qlpgp/text_ops.h"

namespace ql::qlpgp {

void ActionRunner::runNext() {
  if (queue_.empty()) return;
  // The request is moved out and popped before it runs, so it is carried out only once and no
  // longer counts as pending while run works.
  ActionRequest request = std::move(queue_.front());
  queue_.pop_front();
  run(request);
}

void ActionRunner::run(const ActionRequest& request) {
  Outcome o;
  switch (request.kind) {
    case kDecrypt: o = decrypt(request); break;
    case kEncryptClipboard: o = encryptClipboard(request); break;
    case kEncryptFile: o = encryptFile(request); break;
    // A request of unknown kind gets no reply at all; it is dropped.
    default: return;
  }
  host_.reply(request.owner, request.kind, replyBytes(request.requestId, o.result, o.error, o.text));
}

// Every action's job starts from the request's owner and charset and the options' own-key and
// default signing key settings; each action then adds its own texts and recipients.
PgpJob ActionRunner::newJob(const ActionRequest& request) const {
  PgpJob job;
  job.ownerHwnd = request.owner;
  job.charset = request.charset;
  job.encryptWithOwnKey = options_.encryptWithOwnKey;
  job.defaultSignKey = options_.defaultSignKey;
  return job;
}

ActionRunner::Outcome ActionRunner::decrypt(const ActionRequest& request) {
  std::string text = host_.clipboardText();
  // An empty clipboard fails with kClipboardEmpty before the back-end is called.
  if (text.empty()) return {0, kClipboardEmpty, {}};
  // Only the PGP block goes to the back-end; the text before and after it is put back around the
  // result when the clipboard is rewritten.
  SplitText parts = splitText(text);
  PgpJob job = newJob(request);
  job.ciphertext = parts.block;
  ActionResult r = host_.backend().decryptAndVerify(job);
  // Cancelling is reported as result 2 with no error, and the passphrase is not forgotten.
  if (r == kActionCancelled) return {2, kNoError, {}};
  if (r != kActionDone) {
    // A wrong passphrase makes the host forget its passphrase, so the next attempt asks again.
    if (job.wrongPassphrase) host_.forgetPassphrase();
    return {0, job.lastErrorNumber, job.lastErrorString};
  }
  // Types 1 and 3 replace the block with the plaintext. Type 2 changes the clipboard only when
  // removeSigAfterVerify is set and stripClearSigned succeeds; otherwise the clipboard is left as
  // it was.
  if (job.msgType == 1 || job.msgType == 3) {
    host_.setClipboardText(parts.before + job.plaintext + parts.after);
  } else if (job.msgType == 2 && options_.removeSigAfterVerify) {
    std::string stripped;
    if (stripClearSigned(parts.block, stripped)) host_.setClipboardText(parts.before + stripped + parts.after);
  }
  // The summary of message type and signature is sent even when the clipboard was not changed.
  return {1, kNoError, decryptSummary(job.msgType, job.signatureState, job.signatureInfo, job.signatureDate)};
}

// This is the shared failure path of both encrypt actions, mapped as in decrypt: cancel gives
// result 2, and anything else gives result 0 with the job's error number and text.
ActionRunner::Outcome ActionRunner::encryptOutcome(PgpJob& job, ActionResult r) {
  if (r == kActionCancelled) return {2, kNoError, {}};
  if (job.wrongPassphrase) host_.forgetPassphrase();
  return {0, job.lastErrorNumber, job.lastErrorString};
}

ActionRunner::Outcome ActionRunner::encryptClipboard(const ActionRequest& request) {
  PgpJob job = newJob(request);
  job.recp.listParse(request.recipients);
  // Recipients are checked before the clipboard is read, so an empty list fails with kNoRecipients
  // even when the clipboard is empty too.
  if (job.recp.count() == 0) return {0, kNoRecipients, {}};
  std::string text = host_.clipboardText();
  if (text.empty()) return {0, kClipboardEmpty, {}};
  // Conversion runs before wrapping, and the final CRLF is added last, so the wrap width applies
  // to the converted text.
  if (request.convert) text = convertForPgp2(text);
  if (request.lineWidth > 0) text = wrapLines(text, request.lineWidth);
  job.plaintext = withFinalCrLf(text);
  ActionResult r = host_.backend().encryptAndSign(job, request.mode);
  if (r != kActionDone) return encryptOutcome(job, r);
  host_.setClipboardText(job.ciphertext);
  return {1, kNoError, {}};
}

ActionRunner::Outcome ActionRunner::encryptFile(const ActionRequest& request) {
  PgpJob job = newJob(request);
  std::string error;
  if (!job.recp.listRead(request.recipientFile, error)) return {0, kRecipientFileUnreadable, error};
  if (job.recp.count() == 0) return {0, kNoRecipients, {}};
  FileReadResult in = readWholeFile(request.filePath);
  if (!in.ok) return {0, kFileUnreadable, request.filePath + ", " + (in.notFound ? pluginText(5) : in.errorText)};
  // An empty file is refused before the back-end runs.
  if (in.bytes.empty()) return {0, kBackendError, {}};
  job.plaintext = withEmptyLastLine(in.bytes);
  ActionResult r = host_.backend().encryptAndSign(job, request.mode);
  if (r != kActionDone) return encryptOutcome(job, r);
  std::string out = job.ciphertext;
  // The optional trailing CRLF is added before dot doubling, so doubleLeadingDots sees the final
  // text.
  if (request.lineEndFlag) out += "\r\n";
  if (request.dotFlag) out = doubleLeadingDots(out);
  // the original stays whole until the new text is complete beside it
  if (std::string werr = writeFileReplacing(request.filePath, out); !werr.empty())
    return {0, kFileUnreadable, request.filePath + ", " + werr};
  return {1, kNoError, {}};
}

}  // namespace ql::qlpgp
