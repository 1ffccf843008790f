#pragma once

#include "platform/FileSystemTypes.h"

#include <cstddef>
#include <memory>

namespace dizivav {

// Where a run's buffers come from: a fixed budget on every real backend, so
// that memory use stays flat however large the input is.
class Memory {
public:
  virtual ~Memory() = default;

  // Bytes still available for allocation.
  virtual std::size_t freeMemory() { return FREE_MEMORY_BUDGET; }
  // Zeroed memory of the size given; null when the size is 0 or the memory
  // is not there.
  virtual std::unique_ptr<char[]> allocate(std::size_t size) {
    return allocateZeroed(size);
  }
};

} // namespace dizivav
