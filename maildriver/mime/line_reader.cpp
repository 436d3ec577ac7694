#include "maildriver/mime/line_reader.h"

#include <cstring>

namespace ql::mail {

LineReader::LineReader(std::istream& in, std::size_t keep) : in_(in), keep_(keep), buf_(64 * 1024) {}

bool LineReader::fill() {
  if (eof_) return false;
  in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
  len_ = static_cast<std::size_t>(in_.gcount());
  pos_ = 0;
  if (in_.bad()) failed_ = true;
  if (len_ == 0) eof_ = true;
  return len_ > 0;
}

bool LineReader::next(Line& line) {
  if (pos_ >= len_ && !fill()) return false;
  line.start = offset_;
  line.text.clear();
  line.cut = false;
  line.breakLength = 0;
  std::uint64_t length = 0;  // bytes of the line up to and including LF
  bool sawLf = false;
  bool crBeforeLf = false;
  char last = 0;  // last byte of the previous piece of this line
  while (!sawLf) {
    if (pos_ >= len_ && !fill()) break;
    const char* from = buf_.data() + pos_;
    std::size_t avail = len_ - pos_;
    const void* hit = std::memchr(from, '\n', avail);
    std::size_t take = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - from) + 1 : avail;
    sawLf = hit != nullptr;
    if (sawLf) crBeforeLf = take >= 2 ? from[take - 2] == '\r' : last == '\r';
    last = from[take - 1];
    std::size_t room = line.text.size() < keep_ + 1 ? keep_ + 1 - line.text.size() : 0;
    line.text.append(from, std::min(take, room));  // one extra byte to see a CR before LF
    pos_ += take;
    offset_ += take;
    length += take;
  }
  line.end = line.start + length;
  // Strip the line break from the held text.
  if (sawLf) {
    line.breakLength = crBeforeLf ? 2 : 1;
    if (line.text.size() < length) {
      line.cut = true;  // the break lies beyond what we kept
    } else {
      line.text.resize(line.text.size() - static_cast<std::size_t>(line.breakLength));
    }
  } else if (line.text.size() < length) {
    line.cut = true;
  }
  if (line.text.size() > keep_) {
    line.text.resize(keep_);
    line.cut = true;
  }
  return true;
}

}  // namespace ql::mail
