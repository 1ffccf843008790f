// Preloaded into a run: fchmod and fchown fail with the errno that
// DIZIVAV_TEST_BITS_ERRNO names, as on a file system that cannot hold
// permission bits or owners (FAT, vfat, some user-space file systems).

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

int refused() {
  const char *value = std::getenv("DIZIVAV_TEST_BITS_ERRNO");
  errno = value ? std::atoi(value) : ENOSYS;
  return -1;
}

} // namespace

extern "C" int fchmod(int, mode_t) { return refused(); }
extern "C" int fchown(int, uid_t, gid_t) { return refused(); }
