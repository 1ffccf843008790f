// The program's operator new: a request that cannot be met ends the program
// with the allocation message (AllocationFailure.h) in place of an uncaught
// std::bad_alloc. The nothrow forms still answer null, as the buffered
// file's sizing relies on.

#include "platform/AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

void *allocateOrNull(std::size_t size) { return std::malloc(size ? size : 1); }

void *allocateOrEnd(std::size_t size) {
  void *p = allocateOrNull(size);
  if (!p)
    dizivav::allocationFailed(size);
  return p;
}

} // namespace

void *operator new(std::size_t size) { return allocateOrEnd(size); }
void *operator new[](std::size_t size) { return allocateOrEnd(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return allocateOrNull(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocateOrNull(size);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
