#pragma once
// The 256-byte passphrase buffer: at most 255 characters and a NUL, wiped when it goes.
#include <array>
#include <cstddef>
#include <string_view>

namespace pgpsdk {

class SecureBuffer {
 public:
  static constexpr size_t kSize = 256;
  // Room behind the 256 bytes, so that a callback writing past them spoils nothing else.
  static constexpr size_t kSlack = 768;
  SecureBuffer() { wipe(); }
  ~SecureBuffer() { wipe(); }
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;

  char* data() { return bytes_.data(); }
  // Whatever a callback left there, read as a text of at most 255 characters: a missing NUL
  // is supplied, so a callback that wrote the whole buffer cannot lead reads past its end.
  std::string_view text() {
    bytes_[kSize - 1] = '\0';
    size_t n = 0;
    while (bytes_[n] != '\0') ++n;
    return {bytes_.data(), n};
  }
  void wipe() {
    volatile char* p = bytes_.data();
    for (size_t i = 0; i < kSize + kSlack; ++i) p[i] = 0;
  }

 private:
  std::array<char, kSize + kSlack> bytes_;
};

// Wipes a text that held a passphrase.
inline void wipeText(char* p, size_t n) {
  volatile char* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace pgpsdk
