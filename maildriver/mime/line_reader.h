#pragma once
// Reads a byte stream line by line in one forward pass, telling each line's place in the stream.
// Only the first `keep` bytes of a line are held, so a huge line without breaks (a Base64 blob
// from a broken mailer) costs no memory.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace ql::mail {

struct Line {
  std::uint64_t start = 0;  // offset of the first byte
  std::uint64_t end = 0;    // offset behind the line break
  int breakLength = 0;      // 2 for CR LF, 1 for LF, 0 at the end of the stream
  std::string text;         // without the line break, at most `keep` bytes
  bool cut = false;         // text holds only the start of the line
};

class LineReader {
 public:
  LineReader(std::istream& in, std::size_t keep);
  // False at the end of the stream.
  bool next(Line& line);
  bool failed() const { return failed_; }

 private:
  bool fill();
  std::istream& in_;
  std::size_t keep_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
  std::uint64_t offset_ = 0;  // stream offset of buf_[pos_]
  bool eof_ = false;
  bool failed_ = false;
};

}  // namespace ql::mail
