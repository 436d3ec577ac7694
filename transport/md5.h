#pragma once
// MD5 message digest (RFC 1321), needed for the APOP login.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::transport {

class Md5 {
 public:
  Md5();
  void update(std::string_view data);
  // The 16-byte digest; the object must not be updated afterwards.
  std::array<std::uint8_t, 16> finish();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;  // bytes hashed so far
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
};

// Lower-case hexadecimal digest of `data`.
std::string md5Hex(std::string_view data);

}  // namespace ql::transport
