#pragma once

#include "platform/Memory.h"

namespace dizivav {

// Memory of a budget a test sets, smaller than the real backends' to make
// a buffer not fit.
class FakeMemory : public Memory {
public:
  void setFreeMemory(std::size_t bytes) { freeMemory_ = bytes; }
  std::size_t freeMemory() override { return freeMemory_; }
  std::unique_ptr<char[]> allocate(std::size_t size) override {
    return size > freeMemory_ ? nullptr : Memory::allocate(size);
  }

private:
  std::size_t freeMemory_ = 64 * 1024;
};

} // namespace dizivav
