#include "platform/unix/UnixMemory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace dizivav {

void UnixMemory::prepare(char *data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0 || data == nullptr)
    return;
  // Only the pages wholly inside: the others may hold another object's
  // bytes, which the call would not change but need not take.
  auto page = static_cast<std::uintptr_t>(pageSize);
  auto start = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = (start + page - 1) / page * page;
  std::uintptr_t end = (start + size) / page * page;
  // A kernel without it says EINVAL: the pages then come a fault at a time.
  if (end > first)
    static_cast<void>(::madvise(reinterpret_cast<void *>(first), end - first,
                                MADV_POPULATE_WRITE));
#else
  static_cast<void>(data);
  static_cast<void>(size);
#endif
}

} // namespace dizivav
