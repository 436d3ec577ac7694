#pragma once
// An input stream over bytes held elsewhere: std::istringstream would copy a whole mail first.
#include <istream>
#include <streambuf>
#include <string_view>

namespace ql::mail {

class MemoryStream : private std::streambuf, public std::istream {
 public:
  explicit MemoryStream(std::string_view bytes) : std::istream(static_cast<std::streambuf*>(this)) {
    char* begin = const_cast<char*>(bytes.data());  // only ever read
    setg(begin, begin, begin + bytes.size());
  }
};

}  // namespace ql::mail
