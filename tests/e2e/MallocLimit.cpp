// Preloaded into a run: malloc refuses every request of more bytes than
// DIZIVAV_TEST_MALLOC_LIMIT names, as a process near its address-space limit
// meets a large request while small ones still succeed.

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void *__libc_malloc(std::size_t size);

extern "C" void *malloc(std::size_t size) {
  // getenv allocates nothing, so it is safe here.
  static const char *limit = std::getenv("DIZIVAV_TEST_MALLOC_LIMIT");
  if (limit && size > std::strtoul(limit, nullptr, 10)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
