/*
 * Tracks each block it hands out in a set guarded by the mutex. release frees only blocks that set
 * still holds, and the destructor frees whatever callers never returned.
 */
#include "mapi/buffers.h"

#include <cstdlib>
#include <new>

namespace ql::mapi {

Buffers::~Buffers() {
  for (void* block : blocks_) std::free(block);
}

void* Buffers::allocate(std::size_t size) {
  // A zero size still gets a one-byte block, so every allocation is a distinct non-null pointer
  // the set can hold.
  void* block = std::calloc(1, size ? size : 1);
  if (!block) return nullptr;
  try {
    std::lock_guard lock(mutex_);
    blocks_.insert(block);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

bool Buffers::release(void* block) {
  if (!block) return false;
  {
    std::lock_guard lock(mutex_);
    // A foreign or already released pointer is not in the set, so it is left alone and the call
    // returns false.
    if (blocks_.erase(block) == 0) return false;
  }
  std::free(block);
  return true;
}

std::size_t Buffers::live() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

}  // namespace ql::mapi
