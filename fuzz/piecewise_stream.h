#pragma once
// The fuzz input as a server's side of a connection: reads hand out the bytes in pieces of a
// fixed size (so that every reply can be cut anywhere), writes are taken whole.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "transport/byte_stream.h"

namespace ql::fuzz {

class PiecewiseStream : public transport::ByteStream {
 public:
  PiecewiseStream(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  transport::StreamResult read(std::span<char> buffer, const transport::CancelFlag&) override {
    if (pos_ == bytes_.size()) return transport::StreamResult::of(transport::StreamStatus::Closed);
    std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - pos_});
    std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return transport::StreamResult::ok(n);
  }
  transport::StreamResult write(std::string_view d, const transport::CancelFlag&) override {
    return transport::StreamResult::ok(d.size());
  }
  void close() override {}

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

}  // namespace ql::fuzz
