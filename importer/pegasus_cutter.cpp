#include "importer/pegasus_cutter.h"

#include <algorithm>
#include <cstdio>

#include "base/files.h"

namespace ql::importer {

PegasusCutter::PegasusCutter(std::uint64_t sourceSize, MailSink sink) : size_(sourceSize), sink_(std::move(sink)) {}

bool PegasusCutter::handOver() {
  ++mails_;
  std::string mail;
  mail.swap(mail_);
  if (!sink_(mail, position_ < size_ ? position_ : size_)) stopped_ = true;
  return !stopped_;
}

bool PegasusCutter::feed(std::string_view bytes) {
  if (stopped_) return false;
  // the header is no message
  if (position_ < kPegasusHeaderSize) {
    const std::size_t skip = static_cast<std::size_t>(
        std::min<std::uint64_t>(kPegasusHeaderSize - position_, static_cast<std::uint64_t>(bytes.size())));
    position_ += skip;
    bytes.remove_prefix(skip);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    ++position_;
    if (pendingCr_) {
      pendingCr_ = false;
      mail_ += "\r\n";
      if (c == '\n') continue;
    }
    if (c == '\r') {
      pendingCr_ = true;
    } else if (c == '\n') {
      mail_ += "\r\n";
    } else if (c == kPegasusSeparator) {
      if (!handOver()) return false;
    } else {
      mail_ += c;
    }
  }
  return true;
}

bool PegasusCutter::finish() {
  if (stopped_) return false;
  if (pendingCr_) {
    pendingCr_ = false;
    mail_ += "\r\n";
  }
  // a file that ends with the byte 26 has handed over its last message already
  if (!mail_.empty()) return handOver();
  return true;
}

bool cutPegasusFile(const std::string& path, const MailSink& sink) {
  std::string error;
  const auto size = fileSize(path, error);
  if (!size) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  PegasusCutter cutter(*size, sink);
  char piece[2048];
  bool going = true, ok = true;
  while (going) {
    const std::size_t n = std::fread(piece, 1, sizeof piece, f);
    if (n > 0) going = cutter.feed(std::string_view(piece, n));
    if (n < sizeof piece) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  // a half-read file hands over no half message
  if (going && ok) cutter.finish();
  return ok;
}

}  // namespace ql::importer
