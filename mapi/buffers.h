#pragma once
// The memory the library hands to callers (MAPIResolveName's record): each piece is one block
// of our own, and MAPIFreeBuffer frees exactly those blocks and ignores any other pointer.
#include <cstddef>
#include <mutex>
#include <unordered_set>

namespace ql::mapi {

class Buffers {
 public:
  Buffers() = default;
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  ~Buffers();

  // A zeroed block of `size` bytes, aligned for any record; null when memory is short.
  void* allocate(std::size_t size);
  // Frees `block` when this object handed it out and it is still live; false otherwise.
  bool release(void* block);
  std::size_t live() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<void*> blocks_;
};

}  // namespace ql::mapi
