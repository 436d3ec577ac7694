#include "maildriver/import_run.h"

#include <set>

#include "base/files.h"
#include "base/system_error.h"
#include "base/text.h"
#include "maildriver/attachment_names.h"
#include "maildriver/code_words.h"
#include "maildriver/content_info.h"
#include "maildriver/driver_texts.h"
#include "maildriver/mailfile/header_block.h"
#include "maildriver/mailfile/info_block.h"
#include "maildriver/mailfile/mail_file.h"
#include "maildriver/mime/encoded_words.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/memory_stream.h"
#include "maildriver/mime/mime_message.h"
#include "maildriver/mime/text_decoding.h"
#include "maildriver/mime/transfer_codecs.h"
#include "maildriver/part_classes.h"
#include "maildriver/sender_name.h"

namespace ql::mail {
namespace {

constexpr int kAltEnriched = 1, kAltRichText = 2, kAltHtml = 4;

std::string withSeparator(std::string dir) {
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += kSeparator;
  return dir;
}

std::int16_t priorityOf(std::string_view value) {
  if (value.empty()) return 0;
  switch (value[0]) {
    case '1': return 2;
    case '2': return 1;
    case '4': return -1;
    case '5': return -2;
    default: return 0;
  }
}

class ImportRun {
 public:
  ImportRun(const ImportRequest& r, const ImportEnvironment& env)
      : req_(r),
        env_(env),
        dest_(withSeparator(r.dirDest)),
        attach_(withSeparator(r.dirAttach)),
        temp_(withSeparator(r.dirTemp)),
        store_(attach_, temp_, info_, env.random, env.shortNameOf) {}

  ImportOutcome run() {
    bool ok = runSteps();
    if (!ok) store_.deleteWrittenFiles();
    return {ok, ok ? fileName_ : error_};
  }

 private:
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  bool runSteps() {
    const std::string& source = req_.sourceFile;
    if (req_.sourceBytes) {
      header_.sourceSize = static_cast<std::int32_t>(std::min<std::uint64_t>(req_.sourceBytes->size(), INT32_MAX));
      msg_.importShared(req_.sourceBytes);
    } else {
      if (!fileExists(source)) return fail(driverText(kTxtFileNotFound, source));
      std::string sizeError;
      auto size = fileSize(source, sizeError);
      if (!size) return fail(driverText(kTxtFileSizeFailed) + "\r\n" + source + ", " + sizeError);
      header_.sourceSize = static_cast<std::int32_t>(std::min<std::uint64_t>(*size, INT32_MAX));
      if (!msg_.importFile(source)) return fail(withDetail(driverText(kTxtParseFailed, source), msg_.lastErrorDetail()));
    }
    int parts = msg_.partCount();
    if (parts < 0) return fail(withDetail(driverText(kTxtInterpretFailed), msg_.lastErrorDetail()));

    if (!chooseFileName()) return false;
    if (!readHeaders()) return false;
    header_.stateFlags = static_cast<std::int16_t>(1 | req_.addState);
    return parts == 1 ? walkSinglePart() : walkParts(parts);
  }

  bool chooseFileName() {
    // Numbers already used by any "In<n>.*" file in the destination.
    std::set<long> listed;
    if (!env_.takenNumbers) {
      auto list = env_.listFiles ? env_.listFiles : fileNamesIn;
      for (const auto& name : list(dest_))
        if (auto n = storedMailNumber(name)) listed.insert(*n);
    }
    const std::set<long>& used = env_.takenNumbers ? *env_.takenNumbers : listed;
    long number = 0;
    for (int draw = 0; draw < 100000 && (number == 0 || used.count(number)); ++draw)
      number = static_cast<long>(env_.random.uniform() * 999999) + 1;
    for (long n = 1; used.count(number) && n <= 999999; ++n) number = n;  // a stuck generator
    if (used.count(number)) return fail(driverText(kTxtSaveMailFailed) + "\r\n" + dest_);
    fileName_ = "In" + std::to_string(number) + "." + (req_.fileExt.empty() ? "new" : req_.fileExt);
    return true;
  }

  bool readHeaders() {
    clearFileError();
    std::optional<std::string> raw;
    if (req_.sourceBytes) {
      MemoryStream in(*req_.sourceBytes);
      raw = readRawHeader(in);
    } else {
      raw = readRawHeader(req_.sourceFile);
    }
    if (!raw) return fail(driverText(kTxtHeaderFailed) + "\r\n" + req_.sourceFile + ", " + lastFileErrorText());
    headerBlock_ = buildHeaderBlock(prepareHeaderText(*raw));
    header_.fromName = parseSender(headerValue(headerBlock_, "From")).name;
    header_.subject = headerValue(headerBlock_, "Subject");
    header_.mailDate = currencyOf(dateNumber(headerValue(headerBlock_, "Date"), env_.clock));
    header_.priority = priorityOf(headerValue(headerBlock_, "X-Priority"));
    std::string encrypted = headerValue(headerBlock_, "Encrypted");
    if (ql::toLowerAnsi(encrypted).rfind("quillo", 0) == 0) {
      header_.encrypted = 1;
      cryptAccount_ = ql::trim(std::string_view(encrypted).substr(6));
      if (cryptAccount_ == "Standard") cryptAccount_ = "Default";
      info_.setCrypt(cryptAccount_);
    }
    messageInfo_ = readContentInfo(headerBlock_);
    return true;
  }

  // ---- text of the selected part ----

  std::optional<std::string> partText(const ContentInfo& info) {
    if (msg_.contentLength() < 0) {
      fail(withDetail(driverText(kTxtMailTextFailed), msg_.lastErrorDetail()));
      return std::nullopt;
    }
    auto text = msg_.text();
    if (!text) {
      fail(withDetail(driverText(kTxtMailTextFailed), msg_.lastErrorDetail()));
      return std::nullopt;
    }
    if (info.transferEncoding == "base64") {
      StringSink sink;
      sink.data().reserve(text->size() / 4 * 3 + 3);
      Base64Decoder decoder;
      decoder.feed(*text, sink);
      decoder.finish(sink);
      *text = std::move(sink.data());
    }
    if (ql::toLowerAnsi(charsetOf(info.parameters)) == "utf-8") *text = utf8TextToAnsi(*text);
    return text;
  }

  // ---- walks ----

  bool walkSinglePart() {
    Classification c = classify(messageInfo_);
    header_.bodyKind = static_cast<std::int16_t>(c.kind);
    if (c.kind == kKindNone) {
      bool ok = c.handlingClass == kClassEmbeddedMail ? storeWholeAsEmbeddedMail() : storeWholeAsAttachment();
      if (!ok) return false;
      header_.bodyKind = 0;
    } else {
      auto text = partText(messageInfo_);
      if (!text) return false;
      // The body may be most of a big mail: it is moved, not copied.
      body_ = std::move(*text);
      if (c.notice) body_.insert(0, framedNotice(messageInfo_));
      if (!store_.takeOutUuencodedFiles(body_, messageInfo_.contentId))
        return fail(driverText(kTxtSaveAsAttachmentFailed) + "\r\n" + store_.lastError());
    }
    return writeMail();
  }

  bool storeWholeAsEmbeddedMail() {
    if (!store_.saveEmbeddedMail(msg_, messageInfo_.description, messageInfo_.contentId))
      return fail(driverText(kTxtSaveEmbeddedFailed) + "\r\n" + store_.lastError());
    body_ = driverText(kTxtOnlyEmbeddedMail) + "\r\n" + driverText(kTxtSavedUnder) + " " + store_.lastFileName() + "\r\n";
    return true;
  }

  bool storeWholeAsAttachment() {
    PartName name = partFileName(messageInfo_);
    if (!saveAttachment(name.name, messageInfo_)) {
      return fail(driverText(kTxtSaveAsAttachmentFailed) + "\r\n" + error_);
    }
    if (name.namesFile || decrypted_) return true;
    std::string type = messageInfo_.type + (messageInfo_.subtype.empty() ? "" : "/" + messageInfo_.subtype);
    body_ = driverText(kTxtCannotShow) + "\r\n" + driverText(kTxtType) + " " + type + "\r\n";
    if (!messageInfo_.description.empty())
      body_ += driverText(kTxtNoticeDescription) + " " + messageInfo_.description + "\r\n";
    body_ += driverText(kTxtSavedAsAttachment) + " " + store_.lastFileName() + "\r\n";
    return true;
  }

  bool walkParts(int count) {
    for (int i = 1; i < count; ++i) {
      if (!msg_.selectPart(i))
        return fail(withDetail(driverText(kTxtInternalError) + driverText(kTxtWrongPart), msg_.lastErrorDetail()));
      std::string lines;
      for (const auto& f : msg_.headers()) lines += f.name + ": " + f.value + "\r\n";
      for (char& c : lines)
        if (c == '\t') c = ' ';
      if (!dispatch(readContentInfo(decodeEncodedWords(lines)))) return false;
    }
    return writeMail();
  }

  bool dispatch(const ContentInfo& part) {
    PartName name = partFileName(part);
    Classification c = classify(part);
    const std::string subtype = ql::toLowerAnsi(part.subtype);
    const std::string messageSubtype = ql::toLowerAnsi(messageInfo_.subtype);
    if (c.handlingClass == kClassMultipart) inAlternative_ = inDigest_ = false;
    // A multipart the library did not split (nested too deep, or without boundary) would lose
    // everything inside it: it is kept whole as a mail of its own, which opens like any other.
    const MimePart& raw = msg_.part(msg_.selectedPart());
    if (c.handlingClass == kClassMultipart && !raw.container && raw.bodyEnd > raw.bodyStart)
      return saveEmbeddedMail(part, true);
    const bool digest = messageSubtype == "digest" || inDigest_;
    const bool namesFile = name.namesFile && subtype != "external-body";

    if (namesFile) return saveAttachment(name.name, part);
    if (digest) return saveEmbeddedMail(part);
    switch (c.handlingClass) {
      case kClassText: {
        if (messageSubtype == "alternative" || inAlternative_) {
          int bit = c.kind == kKindEnriched ? kAltEnriched : c.kind == kKindRichText ? kAltRichText
                                                            : c.kind == kKindHtml   ? kAltHtml : 0;
          if (bit == 0) return addToBody(part, c);
          if (altFlags_ & bit) return saveAttachment(name.name, part);
          return addAlternative(part, c, bit);
        }
        if ((c.kind == kKindRichText || c.kind == kKindHtml) && textParts_ > 0) return saveAttachment(name.name, part);
        return addToBody(part, c);
      }
      case kClassTextWithNotice:
        return addToBody(part, c);
      case kClassEmbeddedMail:
        return saveEmbeddedMail(part);
      case kClassMultipart:
        inAlternative_ = subtype == "alternative";
        inDigest_ = subtype == "digest";
        return true;
      default:
        return saveAttachment(name.name, part);
    }
  }

  bool addToBody(const ContentInfo& part, const Classification& c) {
    auto text = partText(part);
    if (!text) return false;
    if (textParts_ == 0) header_.bodyKind = static_cast<std::int16_t>(c.kind);
    ++textParts_;
    if (c.notice) body_ += framedNotice(part);
    body_ += *text;
    return true;
  }

  bool addAlternative(const ContentInfo& part, const Classification& c, int bit) {
    auto text = partText(part);
    if (!text) return false;
    if (text->empty()) return true;  // an empty alternative is none: no line, no kind, no flag
    info_.add("AltBody", fieldText(part.subtype) + "," + std::to_string(altBodies_.size() + 1) + "," +
                             std::to_string(text->size()));
    altBodies_ += *text;
    altFlags_ |= bit;
    header_.altKinds = static_cast<std::int16_t>(header_.altKinds + c.kind);
    return true;
  }

  bool saveEmbeddedMail(const ContentInfo& part, bool withOwnHeader = false) {
    if (!store_.saveEmbeddedMail(msg_, part.description, part.contentId, withOwnHeader)) return fail(store_.lastError());
    return true;
  }

  // An attachment; the client's scrambled text ("qlcrypt.~cr" of an encrypted mail) is
  // unscrambled into the body instead.
  bool saveAttachment(std::string name, const ContentInfo& part) {
    if (header_.encrypted == 1 && ql::equalsNoCase(name, "qlcrypt.~cr")) {
      if (decryptIntoBody()) return true;
      header_.encrypted = 0;
      body_ = driverText(kTxtDecryptFailed, decryptError_) + "\r\n\r\n";
      name = driverText(kTxtEncryptedTextFile);
    }
    if (!store_.saveAttachment(msg_, name, part.description, part.contentId)) return fail(store_.lastError());
    return true;
  }

  bool decryptIntoBody() {
    auto codeWord = codeWordFor(cryptAccount_, req_.dirUser);
    if (!codeWord) {
      decryptError_ = driverText(kTxtNoCodeWord);
      return false;
    }
    StringSink scrambled;
    if (!msg_.extractTo(scrambled)) {
      decryptError_ = withDetail(driverText(kTxtSaveAttachmentFailed), msg_.lastErrorDetail());
      return false;
    }
    std::string text = unscrambleMailText(scrambled.data(), *codeWord);
    if (header_.bodyKind == kKindQuotedPrintable) {
      text = decodeQuotedPrintable(text);
      setHeaderLine(headerBlock_, "Content-Type", "Content-Type: text/plain");
      setHeaderLine(headerBlock_, "Content-Transfer-Encoding", "Content-Transfer-Encoding: 8bit");
    }
    body_ = std::move(text);
    decrypted_ = true;
    return true;
  }

  bool writeMail() {
    // From what is written: alternative bodies exist exactly when one was added.
    if (altFlags_ != 0 && textParts_ > 1) header_.moreFlags |= kMoreFlagSeveralTexts;
    header_.hasAttachments = static_cast<std::int16_t>(store_.hasAttachments() ? -1 : 0);
    header_.storeDate = keepDateFlag(req_.reserved) ? header_.mailDate : currencyOf(timeNumber(env_.clock.now()));
    header_.account = req_.account;
    header_.formatMark = kFormatMarkValue;
    std::string error;
    MailFileContent content{info_.text(), headerBlock_, std::move(body_), std::move(altBodies_)};
    const std::string mailFile = dest_ + fileName_;
    std::function<bool()> whenPartOpen;
    if (env_.beforeWriting) whenPartOpen = [&] { return env_.beforeWriting(mailFile); };
    if (!writeMailFile(mailFile, header_, content, error, whenPartOpen))
      return fail(driverText(kTxtSaveMailFailed) + "\r\n" + error);
    return true;
  }

  const ImportRequest& req_;
  const ImportEnvironment& env_;
  std::string dest_, attach_, temp_;
  InfoBlock info_;
  AttachmentStore store_;
  MimeMessage msg_;
  MailFileHeader header_;
  ContentInfo messageInfo_;
  std::string headerBlock_, body_, altBodies_;
  std::string fileName_, error_, cryptAccount_, decryptError_;
  int textParts_ = 0;
  int altFlags_ = 0;
  bool inAlternative_ = false, inDigest_ = false;
  bool decrypted_ = false;
};

}  // namespace

ImportOutcome importMail(const ImportRequest& request, const ImportEnvironment& env) {
  return ImportRun(request, env).run();
}

std::optional<long> storedMailNumber(std::string_view name) {
  if (name.size() < 4 || !ql::equalsNoCase(name.substr(0, 2), "In")) return std::nullopt;
  auto dot = name.find('.', 2);
  if (dot == std::string_view::npos || dot == 2 || dot > 8) return std::nullopt;
  std::string_view digits = name.substr(2, dot - 2);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos || digits[0] == '0') return std::nullopt;
  return std::stol(std::string(digits));
}

bool keepDateFlag(std::string_view reserved) {
  std::string_view line = reserved.substr(0, reserved.find("\r\n"));
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (line[i] == '+' || line[i] == '-') ++i;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    if (line[i] != '0') return true;
  return false;
}

}  // namespace ql::mail
