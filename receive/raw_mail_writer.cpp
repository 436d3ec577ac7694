#include "receive/raw_mail_writer.h"

#include <algorithm>
#include <cstdio>

#include "base/system_error.h"

namespace ql::receive {
namespace {

constexpr std::size_t kMaxHeaderBytes = 4 * 1024 * 1024;
// The file's buffer: most mails reach the disk in one write, a large one in few.
constexpr std::size_t kFileBuffer = 64 * 1024;

}  // namespace

void LineEndNormalizer::feed(std::string_view chunk, std::string& out) {
  out.reserve(out.size() + chunk.size() + 16);
  std::size_t pos = 0;
  while (pos < chunk.size()) {
    if (pendingCr_) {
      out += "\r\n";
      pendingCr_ = false;
      if (chunk[pos] == '\n') ++pos;  // the LF of a CR LF
      continue;
    }
    // Text up to the next line end goes over as it is.
    std::size_t stop = pos;
    while (stop < chunk.size() && chunk[stop] != '\r' && chunk[stop] != '\n') ++stop;
    out.append(chunk.data() + pos, stop - pos);
    pos = stop;
    if (pos == chunk.size()) break;
    if (chunk[pos] == '\r') {
      pendingCr_ = true;
    } else {
      out += "\r\n";
    }
    ++pos;
  }
}

void LineEndNormalizer::finish(std::string& out) {
  if (pendingCr_) out += "\r\n";
  pendingCr_ = false;
}

void HeaderCollector::feed(std::string_view normalized) {
  if (complete_ || givenUp_) return;
  const std::size_t before = header_.size();
  header_.append(normalized);
  if (header_.rfind("\r\n", 0) == 0) {  // the mail starts with the empty line: no header
    header_.clear();
    complete_ = true;
    return;
  }
  // Look only where the new bytes can complete the empty line.
  const std::size_t from = before >= 3 ? before - 3 : 0;
  const std::size_t end = header_.find("\r\n\r\n", from);
  if (end != std::string::npos) {
    header_.resize(end + 2);
    complete_ = true;
  } else if (header_.size() > kMaxHeaderBytes) {
    header_.clear();
    givenUp_ = true;
  }
}

bool RawMailWriter::open(const std::string& path, std::size_t memoryLimit, std::size_t expectedBytes) {
  discard();
  path_ = path;
  lineEnds_ = {};
  header_ = {};
  failed_ = false;
  memoryLimit_ = memoryLimit;
  inMemory_ = memoryLimit > 0;
  // Bare LF line ends grow by a CR each: a little room on top of the announced size.
  if (inMemory_ && expectedBytes > 0) memory_.reserve(std::min(expectedBytes + expectedBytes / 32 + 64, memoryLimit));
  return inMemory_ || createFile();
}

// The file, with what was held in memory so far.
bool RawMailWriter::createFile() {
  clearFileError();
  file_ = std::fopen(path_.c_str(), "wb");
  failed_ = file_ == nullptr;
  if (!file_) return false;
  fileBuffer_.resize(kFileBuffer);
  std::setvbuf(file_, fileBuffer_.data(), _IOFBF, fileBuffer_.size());
  if (!memory_.empty() && std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) failed_ = true;
  memory_.clear();
  memory_.shrink_to_fit();
  return !failed_;
}

bool RawMailWriter::put(const std::string& bytes) {
  header_.feed(bytes);
  if (inMemory_) {
    if (memory_.size() + bytes.size() <= memoryLimit_) {
      memory_ += bytes;
      return true;
    }
    inMemory_ = false;
    if (!createFile()) return false;
  }
  if (!failed_ && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  return !failed_;
}

bool RawMailWriter::write(std::string_view chunk) {
  if (!file_ && !inMemory_) return false;
  buffer_.clear();
  lineEnds_.feed(chunk, buffer_);
  return put(buffer_);
}

bool RawMailWriter::finish() {
  if (!file_ && !inMemory_) return false;
  buffer_.clear();
  lineEnds_.finish(buffer_);
  put(buffer_);
  if (inMemory_) {
    path_.clear();  // no file was made
    return true;
  }
  if (!file_) return false;  // it could not be made when the mail outgrew the memory
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (!failed_) path_.clear();  // kept: from now on the caller's file
  return !failed_;
}

void RawMailWriter::discard() {
  inMemory_ = false;
  memory_.clear();
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

}  // namespace ql::receive
