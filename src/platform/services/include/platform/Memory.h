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
  // Asks for the pages of [data, data + size) at once, ahead of their
  // first write: a large buffer about to be filled then costs one call in
  // place of a fault a page. Its bytes stay as they are; a backend may do
  // nothing.
  virtual void prepare(char *data, std::size_t size) {
    static_cast<void>(data);
    static_cast<void>(size);
  }
};

} // namespace dizivav
