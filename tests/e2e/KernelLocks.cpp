#include "KernelLocks.h"

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace dizivav::e2e {

bool heldExclusively(const std::filesystem::path &file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    return false;
  std::ifstream locks("/proc/locks");
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line
  // carries "->" and holds nothing.
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    fields >> number >> kind;
    if (kind == "->")
      continue;
    fields >> mode >> access >> pid >> where;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (kind != "FLOCK" || access != "WRITE" ||
        std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3)
      continue;
    if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) &&
        inode == st.st_ino)
      return true;
  }
  return false;
}

} // namespace dizivav::e2e
