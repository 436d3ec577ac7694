/*
 * Reads and updates the files of the mail send queue. listQueuedMails finds every ".snd" file in
 * the queue directory and reads its first line through parseControlLine to learn the account and
 * options. QueuedMessageReader streams one message file in chunks, holding its first line back
 * until it knows whether that line is the control line, and feeds only the bytes it hands on into
 * a HeaderCollector. RecipientFile gives indexed access to the fixed-size recipient records, whose
 * states markTransmitted and writeRemainingRecipients move on. finishMail then writes the
 * collected header and deletes the mail's files.
 */
#include "send/queue_files.h"

#include <algorithm>
#include <cerrno>

#include "base/files.h"
#include "base/system_error.h"
#include "base/text.h"
#include "send/snd_texts.h"

namespace ql::send {

namespace {

// Compared without regard to case wherever it is matched.
constexpr std::string_view kControlPrefix = "X-QLSEND:";
// A first line longer than this is no control line the main program wrote; only this much of it
// is looked at.
constexpr std::size_t kMaxControlLine = 65536;

// The value after `key` up to the next ";", trimmed; false when there is no ";" after it.
bool itemValue(std::string_view line, std::string_view key, std::string& value) {
  // The key is searched case-sensitively anywhere in the line; for "X-QLSEND: Account= main
  // ;DSN=1;" the account is "main" and the DSN value "1".
  const auto at = line.find(key);
  if (at == std::string_view::npos) return false;
  const auto end = line.find(';', at + key.size());
  if (end == std::string_view::npos) return false;
  value = trim(line.substr(at + key.size(), end - at - key.size()));
  return true;
}

// The name must be strictly longer than the suffix, so a file named only ".snd" is not taken.
bool hasSuffixNoCase(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() && equalsNoCase(name.substr(name.size() - suffix.size()), suffix);
}

// The first line of a file without its line end, at most kMaxControlLine bytes of it.
bool readFirstLine(const std::string& path, std::string& line, std::string& errorText) {
  clearFileError();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errorText = lastFileErrorText() + ", " + path;
    return false;
  }
  line.clear();
  char c;
  while (line.size() < kMaxControlLine && in.get(c) && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string pathOf(const std::string& sendDir, const std::string& base, std::string_view extension) {
  return sendDir + base + "." + std::string(extension);
}

}  // namespace

ControlLine parseControlLine(std::string_view line) {
  ControlLine control;
  // Account and DSN are read below whether or not the line carries the prefix.
  control.isControl = line.size() >= kControlPrefix.size() && equalsNoCase(line.substr(0, kControlPrefix.size()), kControlPrefix);
  control.hasAccount = itemValue(line, "Account=", control.account) && !control.account.empty();
  std::string dsn;
  if (itemValue(line, "DSN=", dsn)) control.dsn = static_cast<long>(leadingInt(dsn));
  if (control.isControl) {
    // Searched case-sensitively in everything after the prefix.
    const std::string value = trim(line.substr(kControlPrefix.size()));
    control.delAfterSend = value.find("DelAfterSend;") != std::string::npos;
  }
  return control;
}

bool listQueuedMails(const std::string& sendDir, std::vector<QueueEntry>& entries, std::string& errorText) {
  entries.clear();
  std::vector<std::string> names;
  if (!listFileNames(sendDir, names, errorText)) {
    errorText += ", " + sendDir;
    return false;
  }
  for (const std::string& name : names) {
    if (!hasSuffixNoCase(name, ".snd")) continue;
    const std::string path = sendDir + name;
    if (!fileExists(path)) continue;  // sent and removed meanwhile
    std::string line;
    // One unreadable message file fails the whole listing.
    if (!readFirstLine(path, line, errorText)) return false;
    const ControlLine control = parseControlLine(line);
    if (!control.hasAccount) {
      errorText = sndTexts().text(kNoAccountGiven) + ", " + path;
      return false;
    }
    // The 4 bytes cut are ".snd", whatever their case.
    entries.push_back({toLowerAnsi(name.substr(0, name.size() - 4)), control.account, control.dsn, control.delAfterSend});
  }
  return true;
}

// Little-endian: bytes 03 00 give 3, and FF FF gives -1 through the signed cast.
std::int16_t RecipientRecord::state() const {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0])) |
                                   static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[1])) << 8);
}

void RecipientRecord::setState(std::int16_t state) {
  const auto value = static_cast<std::uint16_t>(state);
  bytes[0] = static_cast<char>(value & 0xFF);
  bytes[1] = static_cast<char>(value >> 8);
}

std::string RecipientRecord::address() const {
  std::string_view field(bytes.data() + kRecipientAddressOffset, kRecipientAddressWidth);
  // the main program pads with blanks; a NUL-terminated field ends at its NUL
  field = field.substr(0, field.find('\0'));
  return trim(field);
}

// The bytes from 2 up to the address keep the zeros of the array's initializer; an address longer
// than 118 bytes is cut.
RecipientRecord RecipientRecord::make(std::int16_t state, std::string_view address) {
  RecipientRecord record;
  record.setState(state);
  std::fill(record.bytes.begin() + kRecipientAddressOffset, record.bytes.end(), ' ');
  std::copy_n(address.begin(), std::min(address.size(), kRecipientAddressWidth),
              record.bytes.begin() + kRecipientAddressOffset);
  return record;
}

// Opened for reading and writing, so the file must already exist.
bool RecipientFile::open(const std::string& path, std::string& errorText) {
  close();
  clearFileError();
  file_.open(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file_) {
    errorText = lastFileErrorText() + ", " + path;
    return false;
  }
  file_.seekg(0, std::ios::end);
  // Only whole records count: a file of 600 bytes holds 2.
  count_ = static_cast<long>(static_cast<std::uint64_t>(file_.tellg()) / kRecipientRecordSize);
  return true;
}

void RecipientFile::close() {
  if (file_.is_open()) file_.close();
  file_.clear();
  count_ = 0;
}

bool RecipientFile::read(long index, RecipientRecord& record) {
  if (index < 0 || index >= count_) return false;
  // Clearing first lets a seek work after an earlier read hit the end.
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(index) * kRecipientRecordSize);
  return static_cast<bool>(file_.read(record.bytes.data(), kRecipientRecordSize));
}

bool RecipientFile::write(long index, const RecipientRecord& record) {
  if (index < 0 || index >= count_) return false;
  file_.clear();
  file_.seekp(static_cast<std::streamoff>(index) * kRecipientRecordSize);
  // Flushed at each write, so every changed record reaches the file before the next step.
  return static_cast<bool>(file_.write(record.bytes.data(), kRecipientRecordSize).flush());
}

// Stops at the first failure; records already set to 3 stay so.
bool RecipientFile::markTransmitted() {
  for (long i = 0; i < count_; ++i) {
    RecipientRecord record;
    if (!read(i, record)) return false;
    if (record.state() != kRecipientAccepted) continue;
    record.setState(kRecipientDone);
    if (!write(i, record)) return false;
  }
  return true;
}

// Gathers the remaining records in memory and writes the file in one go; a failed read is reported
// as an I/O error.
RemainingResult writeRemainingRecipients(const std::string& sendDir, const std::string& base,
                                         RecipientFile& recipients, std::string& errorText) {
  const std::string path = pathOf(sendDir, base, "prl");
  std::string bytes;
  for (long i = 0; i < recipients.count(); ++i) {
    RecipientRecord record;
    if (!recipients.read(i, record)) {
      errorText = errnoText(EIO) + ", " + path;
      return RemainingResult::Failed;
    }
    if (record.state() == kRecipientRefused || record.state() == kRecipientDone) continue;
    record.setState(kRecipientToSend);
    bytes.append(record.bytes.data(), record.bytes.size());
  }
  // With nothing left, any ".prl" from an earlier transmission is removed instead of written
  // empty.
  const std::string error = bytes.empty() ? removeFile(path) : writeFileReplacing(path, bytes);
  if (!error.empty()) {
    errorText = error + ", " + path;
    return RemainingResult::Failed;
  }
  return bytes.empty() ? RemainingResult::NoneLeft : RemainingResult::Written;
}

// The header is written before anything is deleted, so a failed header write leaves all the mail's
// files in place; a failed deletion stops at that file.
bool finishMail(const std::string& sendDir, const std::string& base, const std::string* header,
                std::string& errorText) {
  auto failed = [&](const std::string& error, const std::string& path) {
    errorText = error + ", " + path + "\r\n" + sndTexts().text(kHeaderSaveFailed);
    return false;
  };
  if (header) {
    const std::string path = pathOf(sendDir, base, "hdr");
    if (auto error = writeFileReplacing(path, *header); !error.empty()) return failed(error, path);
  }
  for (const char* extension : {"snd", "rcp", "prl"}) {
    const std::string path = pathOf(sendDir, base, extension);
    if (auto error = removeFile(path); !error.empty()) return failed(error, path);
  }
  return true;
}

// Errors from removing are ignored.
void clearQueue(const std::string& sendDir) {
  for (const std::string& name : fileNamesIn(sendDir))
    if (hasSuffixNoCase(name, ".snd") || hasSuffixNoCase(name, ".rcp")) removeFile(sendDir + name);
}

// Up to kMaxHeader bytes are kept in all; beyond that bytes are dropped, and without an empty line
// complete stays false.
void HeaderCollector::add(std::string_view bytes) {
  if (complete_ || bytes.empty()) return;
  // Starting 3 bytes back finds a "\r\n\r\n" that was split across two calls.
  const std::size_t from = raw_.size() < 3 ? 0 : raw_.size() - 3;
  raw_.append(bytes.substr(0, kMaxHeader - std::min(kMaxHeader, raw_.size())));
  // A message that starts with CR LF has an empty header.
  if (raw_.rfind("\r\n", 0) == 0) {  // no header at all
    raw_.clear();
    complete_ = true;
    return;
  }
  if (auto end = raw_.find("\r\n\r\n", from); end != std::string::npos) {
    // Keeps the last header line's CR LF and drops the empty line: "A: 1\r\n\r\nbody" leaves "A:
    // 1\r\n".
    raw_.resize(end + 2);
    complete_ = true;
  }
}

// Unfolds header lines: "Subject: a\r\n  b\r\n" becomes "Subject: a b\r\n", the continuation's
// blanks stripped and the earlier CR LF replaced by one blank.
std::string HeaderCollector::text() const {
  std::string out;
  std::size_t pos = 0;
  while (pos < raw_.size()) {
    auto end = raw_.find("\r\n", pos);
    if (end == std::string::npos) break;  // a line cut by the bound is left out
    std::string_view line(raw_.data() + pos, end - pos);
    pos = end + 2;
    const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    const auto first = line.find_first_not_of(" \t");
    line = first == std::string_view::npos ? std::string_view() : line.substr(first);
    if (continuation && !out.empty()) {
      out.resize(out.size() - 2);  // joined to the line before
      out += ' ';
    }
    out.append(line).append("\r\n");
  }
  return out;
}

// Resets every piece of per-file state, so one reader can be reused for the next mail.
bool QueuedMessageReader::open(const std::string& path, int bufferLen, std::string& errorText) {
  file_.close();
  file_.clear();
  path_ = path;
  clearFileError();
  // Read in large blocks, handed on in the account's small chunks: a system call per chunk
  // costs more than the chunk under Wine.
  fileBuffer_.resize(64 * 1024);
  file_.rdbuf()->pubsetbuf(fileBuffer_.data(), static_cast<std::streamsize>(fileBuffer_.size()));
  file_.open(path, std::ios::binary);
  if (!file_) {
    errorText = lastFileErrorText() + ", " + path;
    return false;
  }
  file_.seekg(0, std::ios::end);
  size_ = static_cast<std::uint64_t>(file_.tellg());
  file_.seekg(0);
  // A bufferLen of 0 or less takes kDefaultBufferLen.
  buffer_.assign(static_cast<std::size_t>(bufferLen > 0 ? bufferLen : kDefaultBufferLen), '\0');
  read_ = 0;
  firstLine_ = FirstLine::Deciding;
  held_.clear();
  control_ = {};
  header_ = {};
  return true;
}

// Each call reads one buffer's worth and hands on what follows the first line, or the first line
// too when it is no control line; the header collector sees only the bytes handed on.
QueuedMessageReader::Status QueuedMessageReader::next(std::string& chunk, std::string& errorText) {
  chunk.clear();
  if (!file_.is_open()) return Status::End;
  file_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  const auto got = static_cast<std::size_t>(file_.gcount());
  if (file_.bad()) {
    errorText = errnoText(EIO) + ", " + path_;
    return Status::Failed;
  }
  read_ += got;
  std::string_view data(buffer_.data(), got);
  // The end is known either from a short read or from having read as many bytes as the file held
  // at open.
  const bool atEnd = got < buffer_.size() || read_ >= size_;

  // The first line is held until it is known whether it is the control line, then dropped
  // whole or handed on.
  while (firstLine_ != FirstLine::Passed && !data.empty()) {
    // part keeps its LF, and the prefix has none, so a first line shorter than the prefix fails
    // the comparison as soon as its LF arrives.
    const auto lf = data.find('\n');
    const std::string_view part = data.substr(0, lf == std::string_view::npos ? data.size() : lf + 1);
    data.remove_prefix(part.size());
    if (firstLine_ == FirstLine::Deciding) {
      held_.append(part);  // fewer than the prefix's bytes were held before
      const std::size_t n = std::min(held_.size(), kControlPrefix.size());
      // Only as many bytes as are held so far are compared: a chunk of "X-QL" still matches and
      // stays held, while "Hello" fails at once.
      if (!equalsNoCase(std::string_view(held_).substr(0, n), kControlPrefix.substr(0, n))) {
        firstLine_ = FirstLine::Passed;
        chunk = std::move(held_);  // ordinary first line: it and everything after go out
        held_.clear();
        break;
      }
      // With the whole prefix matched, the rest of the line is only collected, up to the bound,
      // and never handed on.
      if (n == kControlPrefix.size()) firstLine_ = FirstLine::Skipping;
      if (held_.size() > kMaxControlLine) held_.resize(kMaxControlLine);
    } else if (held_.size() < kMaxControlLine) {
      held_.append(part.substr(0, kMaxControlLine - held_.size()));
    }
    // The line has ended: it is parsed as the control line and dropped.
    if (lf != std::string_view::npos) {
      std::string_view line(held_);
      if (line.ends_with('\n')) line.remove_suffix(1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      control_ = parseControlLine(line);
      firstLine_ = FirstLine::Passed;
      held_.clear();
    }
  }
  // Without an LF before the end, a line that matched the whole prefix is parsed as control, and a
  // shorter partial match goes out as ordinary data.
  if (firstLine_ != FirstLine::Passed && atEnd) {  // a file that is one line without line end
    if (firstLine_ == FirstLine::Skipping)
      control_ = parseControlLine(held_);
    else
      chunk = std::move(held_);
    held_.clear();
    firstLine_ = FirstLine::Passed;
  }
  if (firstLine_ == FirstLine::Passed) chunk.append(data);
  header_.add(chunk);
  // A read that delivered bytes is always Chunk, even when every byte was held back and the chunk
  // is empty.
  if (got == 0) return chunk.empty() ? Status::End : Status::Chunk;
  return Status::Chunk;
}

// For example, 3000 of 8000 bytes read gives 37.
int QueuedMessageReader::percent() const {
  if (size_ == 0) return 100;
  return static_cast<int>(std::min<std::uint64_t>(read_, size_) * 100 / size_);
}

}  // namespace ql::send
