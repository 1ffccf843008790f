#include "platform/unix/ByteLockPeer.h"

#include "platform/unix/ShareLock.h"

namespace dizivav {

int ByteLockPeer::open(int fd, const std::string &, Access, Share share,
                       Holds &) {
  return share == Share::DenyNone ? ShareLock::denyNone(fd)
                                  : ShareLock::denyAll(fd);
}

int ByteLockPeer::keepUnopened(int fd, const std::string &, Holds &) {
  return fd < 0 ? 0 : ShareLock::heldByNobody(fd);
}

} // namespace dizivav
