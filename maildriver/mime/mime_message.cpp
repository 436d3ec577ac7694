/*
 * Holds one message's part list and its source (a file path or shared in-memory bytes), and serves
 * headers and contents of the selected part. Each import resets parts, source and selection before
 * parsing. Each content read goes through readRange, which streams the part's byte range in chunks
 * of at most 64 KiB to a decoder picked by the part's transfer encoding. setHeader and setText
 * build a one-part message in memory when nothing was imported, and failures are recorded through
 * fail for lastError.
 */
#include "maildriver/mime/mime_message.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/ansi.h"
#include "base/text.h"
#include "maildriver/mime/memory_stream.h"
#include "maildriver/mime/mime_parser.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::mail {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

const std::vector<HeaderField> kNoHeaders;

// Compared exactly, so a value with capitals matches none of these.
bool isUuencode(const std::string& cte) {
  return cte == "x-uuencode" || cte == "uuencode" || cte == "x-uue" || cte == "uue";
}

// Passes bytes on unchanged.
class CopyFilter final : public StreamDecoder {
 public:
  void feed(std::string_view chunk, ByteSink& out) override { out.write(chunk); }
  void finish(ByteSink&) override {}
};

}  // namespace

MimeMessage::MimeMessage() = default;
MimeMessage::~MimeMessage() = default;

bool MimeMessage::importFile(const std::string& path) {
  parts_.clear();
  // memory_ is reset because readRange reads from it in preference to path_.
  memory_.reset();
  path_.clear();
  selected_ = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(MimeError::kSourceMissing);
  // A half-parsed part list is dropped, so partCount gives -1 again.
  if (!parseMimeStructure(in, parts_)) {
    parts_.clear();
    return fail(MimeError::kReadFailed);
  }
  path_ = path;
  error_ = MimeError::kNone;
  return true;
}

bool MimeMessage::importBytes(std::string bytes) {
  return importShared(std::make_shared<const std::string>(std::move(bytes)));
}

bool MimeMessage::importShared(std::shared_ptr<const std::string> bytes) {
  parts_.clear();
  path_.clear();
  selected_ = 0;
  // A null pointer is read as an empty message; MemoryStream then reads memory_ without copying
  // it.
  memory_ = bytes ? std::move(bytes) : std::make_shared<const std::string>();
  MemoryStream in(*memory_);
  parseMimeStructure(in, parts_);
  error_ = MimeError::kNone;
  return true;
}

int MimeMessage::partCount() const { return parts_.empty() ? -1 : static_cast<int>(parts_.size()); }

bool MimeMessage::selectPart(int number) {
  if (parts_.empty()) return fail(MimeError::kNoMessage);
  if (number < 0 || number >= static_cast<int>(parts_.size())) return fail(MimeError::kBadPart);
  selected_ = number;
  return true;
}

const std::vector<HeaderField>& MimeMessage::headers() const {
  return parts_.empty() ? kNoHeaders : parts_[static_cast<std::size_t>(selected_)].headers;
}

std::optional<std::string> MimeMessage::header(std::string_view name) const {
  const HeaderField* f = findField(headers(), name);
  if (!f) return std::nullopt;
  return f->value;
}

std::int64_t MimeMessage::contentLength() {
  if (parts_.empty()) {
    fail(MimeError::kNoMessage);
    return -1;
  }
  const MimePart& p = parts_[static_cast<std::size_t>(selected_)];
  // Raw bytes of the body range, before any decoding.
  return static_cast<std::int64_t>(p.bodyEnd - p.bodyStart);
}

bool MimeMessage::readRange(std::uint64_t from, std::uint64_t to,
                            const std::function<void(std::string_view)>& each) {
  if (memory_) {
    // A range past the bytes or reversed fails; from == to succeeds without calling each.
    if (to > memory_->size() || from > to) return fail(MimeError::kReadFailed);
    for (std::uint64_t at = from; at < to; at += kChunk)
      each(std::string_view(*memory_).substr(at, std::min<std::uint64_t>(kChunk, to - at)));
    return true;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) return fail(MimeError::kReadFailed);
  in.seekg(static_cast<std::streamoff>(from));
  std::string buf(kChunk, '\0');
  // Example: range 0 to 150000 gives chunks of 65536, 65536 and 18928 bytes. buf is reused, so a
  // view holds only until the next chunk, and a short read (such as a range past the file's end)
  // fails.
  for (std::uint64_t at = from; at < to;) {
    auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(kChunk, to - at));
    in.read(buf.data(), want);
    if (in.gcount() != want) return fail(MimeError::kReadFailed);
    each(std::string_view(buf.data(), static_cast<std::size_t>(want)));
    at += static_cast<std::uint64_t>(want);
  }
  return true;
}

std::optional<std::string> MimeMessage::text() {
  if (parts_.empty()) {
    fail(MimeError::kNoMessage);
    return std::nullopt;
  }
  const MimePart& p = parts_[static_cast<std::size_t>(selected_)];
  StringSink sink;
  // Decoding never makes a text longer: reserved once, a big text is not held twice while it grows.
  if (p.bodyEnd > p.bodyStart) sink.data().reserve(static_cast<std::size_t>(p.bodyEnd - p.bodyStart));
  QuotedPrintableDecoder qp;
  CopyFilter copy;
  StreamDecoder& dec = p.transferEncoding == "quoted-printable" ? static_cast<StreamDecoder&>(qp) : copy;
  // On a read failure the partial text is dropped; finish runs once, after the last chunk.
  if (!readRange(p.bodyStart, p.bodyEnd, [&](std::string_view c) { dec.feed(c, sink); })) return std::nullopt;
  dec.finish(sink);
  return std::move(sink.data());
}

bool MimeMessage::extractTo(ByteSink& sink) {
  if (parts_.empty()) return fail(MimeError::kNoMessage);
  const MimePart& p = parts_[static_cast<std::size_t>(selected_)];
  const std::string& cte = p.transferEncoding;
  if (cte == "base64") {
    Base64Decoder dec;
    if (!readRange(p.bodyStart, p.bodyEnd, [&](std::string_view c) { dec.feed(c, sink); })) return false;
    dec.finish(sink);
    return true;
  }
  if (cte == "quoted-printable") {
    QuotedPrintableDecoder dec;
    if (!readRange(p.bodyStart, p.bodyEnd, [&](std::string_view c) { dec.feed(c, sink); })) return false;
    dec.finish(sink);
    return true;
  }
  if (isUuencode(cte)) {
    // Look for the begin line first, so content that is not uuencoded after all is kept whole.
    struct NullSink final : ByteSink {
      void write(std::string_view) override {}
    } none;
    // The probe decodes the whole range into a sink that drops everything, so a uuencoded part is
    // read twice.
    UudecodeDecoder probe;
    if (!readRange(p.bodyStart, p.bodyEnd, [&](std::string_view c) { probe.feed(c, none); })) return false;
    probe.finish(none);
    if (probe.foundBegin()) {
      UudecodeDecoder dec;
      if (!readRange(p.bodyStart, p.bodyEnd, [&](std::string_view c) { dec.feed(c, sink); })) return false;
      dec.finish(sink);
      return true;
    }
  }
  // Any other encoding, and uuencode without a begin line, is copied unchanged.
  return readRange(p.bodyStart, p.bodyEnd, [&](std::string_view c) { sink.write(c); });
}

bool MimeMessage::extractFile(const std::string& path) {
  if (parts_.empty()) return fail(MimeError::kNoMessage);
  FileSink file(path);
  if (!file.isOpen()) return fail(MimeError::kWriteFailed);
  bool ok = extractTo(file);
  bool closed = file.close();
  if (ok && closed) return true;
  // The file is closed even after a failed extract, and removed when the extract or the close
  // failed. A read failure keeps the error readRange recorded; only a close failure becomes
  // kWriteFailed.
  std::remove(path.c_str());
  return ok ? fail(MimeError::kWriteFailed) : false;
}

bool MimeMessage::extractWholeFile(const std::string& path) {
  if (parts_.empty()) return fail(MimeError::kNoMessage);
  const MimePart& p = parts_[static_cast<std::size_t>(selected_)];
  FileSink file(path);
  if (!file.isOpen()) return fail(MimeError::kWriteFailed);
  // Starts at whichever of header and body begins first, so the part's own header lines are
  // included.
  bool ok = readRange(std::min(p.headerStart, p.bodyStart), p.bodyEnd, [&](std::string_view c) { file.write(c); });
  bool closed = file.close();
  if (ok && closed) return true;
  std::remove(path.c_str());
  return ok ? fail(MimeError::kWriteFailed) : false;
}

void MimeMessage::ensureBuilt() {
  if (!parts_.empty()) return;
  // A built message is one part with an empty in-memory source; it is made only while no parts
  // exist.
  memory_ = std::make_shared<const std::string>();
  path_.clear();
  parts_.emplace_back();
  describePart(parts_[0], nullptr);
  selected_ = 0;
}

void MimeMessage::refreshPart(MimePart& p) {
  // parent is an index into parts_; a negative parent means the part is described without one.
  describePart(p, p.parent >= 0 ? &parts_[static_cast<std::size_t>(p.parent)] : nullptr);
}

void MimeMessage::setHeader(std::string_view name, std::string_view value) {
  ensureBuilt();
  MimePart& p = parts_[static_cast<std::size_t>(selected_)];
  bool found = false;
  for (auto& f : p.headers) {
    // Only the first field of that name is replaced; later fields of the same name stay as they
    // are.
    if (ql::equalsNoCase(f.name, name)) {
      f.value.assign(value);
      found = true;
      break;
    }
  }
  if (!found) p.headers.push_back({std::string(name), std::string(value)});
  refreshPart(p);
}

bool MimeMessage::setText(std::string text) {
  ensureBuilt();
  if (parts_.size() != 1) return fail(MimeError::kNotSingleText);
  // The text becomes the whole source: a file source is given up and the single part's body covers
  // all of it.
  memory_ = std::make_shared<const std::string>(std::move(text));
  path_.clear();
  parts_[0].bodyStart = 0;
  parts_[0].bodyEnd = memory_->size();
  error_ = MimeError::kNone;
  return true;
}

std::string MimeMessage::errorText(MimeError error) {
  switch (error) {
    case MimeError::kNone: return {};
    // Each description is converted from UTF-8 to the ANSI code page on every call.
    case MimeError::kNoMessage: return ql::utf8ToAnsi("Keine Nachricht geladen");
    case MimeError::kSourceMissing: return ql::utf8ToAnsi("Die Nachrichtendatei lässt sich nicht öffnen");
    case MimeError::kReadFailed: return ql::utf8ToAnsi("Fehler beim Lesen der Nachrichtendatei");
    case MimeError::kBadPart: return ql::utf8ToAnsi("Diesen Teil gibt es in der Nachricht nicht");
    case MimeError::kWriteFailed: return ql::utf8ToAnsi("Die Zieldatei lässt sich nicht schreiben");
    case MimeError::kNotSingleText: return ql::utf8ToAnsi("Text lässt sich nur in einer einteiligen Nachricht setzen");
  }
  return {};
}

std::string MimeMessage::lastErrorDetail() const {
  // Example: kNone has no description and gives "(0)"; kReadFailed gives its description followed
  // by " (3)".
  std::string number = "(" + std::to_string(static_cast<int>(error_)) + ")";
  std::string description = errorText(error_);
  return description.empty() ? number : description + " " + number;
}

}  // namespace ql::mail
