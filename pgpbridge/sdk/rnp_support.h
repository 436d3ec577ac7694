#pragma once
// Small owners of RNP's handles and buffers, for the layer's own files only.
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pgpbridge/sdk/pgp_errors.h"

namespace pgpsdk::rnp {

struct Text {
  char* p = nullptr;
  ~Text() { rnp_buffer_destroy(p); }
  std::string str() const { return p ? std::string(p) : std::string(); }
};

struct Key {
  rnp_key_handle_t h = nullptr;
  Key() = default;
  explicit Key(rnp_key_handle_t k) : h(k) {}
  Key(Key&& o) noexcept : h(o.h) { o.h = nullptr; }
  Key& operator=(Key&& o) noexcept { std::swap(h, o.h); return *this; }
  ~Key() { if (h) rnp_key_handle_destroy(h); }
};

struct Input {
  rnp_input_t h = nullptr;
  ~Input() { if (h) rnp_input_destroy(h); }
};

struct Output {
  rnp_output_t h = nullptr;
  ~Output() { if (h) rnp_output_destroy(h); }
  std::string_view bytes() const {
    uint8_t* buf = nullptr;
    size_t len = 0;
    if (!h || rnp_output_memory_get_buf(h, &buf, &len, false) != RNP_SUCCESS || !buf) return {};
    return {reinterpret_cast<const char*>(buf), len};
  }
};

inline bool flag(rnp_result_t (*fn)(rnp_key_handle_t, bool*), rnp_key_handle_t k) {
  bool v = false;
  return fn(k, &v) == RNP_SUCCESS && v;
}

inline bool allows(rnp_key_handle_t k, const char* usage) {
  bool v = false;
  return rnp_key_allows_usage(k, usage, &v) == RNP_SUCCESS && v;
}

inline rnp_result_t memoryInput(Input& in, std::string_view data) {
  return rnp_input_from_memory(&in.h, reinterpret_cast<const uint8_t*>(data.data()), data.size(), false);
}

}  // namespace pgpsdk::rnp
