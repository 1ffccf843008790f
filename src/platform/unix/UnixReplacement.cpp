#include "platform/unix/UnixReplacement.h"

#include "platform/InterruptCleanup.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dizivav {

int syncDirectory(int directoryFd) {
  int fd;
  do
    fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return errno;
  int result;
  do
    result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  int error = result == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

int UnixReplacement::commit() {
  if (done_)
    return 0;
  done_ = true;
  // A deferred write error shows at close; the replacement then is no copy.
  int error = 0;
  int fd = file_.release();
  if (::close(fd) != 0 && errno != EINTR)
    error = errno;
  {
    InterruptCleanup::Blocked blocked;
    InterruptCleanup::forgetTemporary(hostPath_);
    int dir = directory_.fd();
    if (!error && ::renameat(dir, name_.c_str(), dir, target_.c_str()) != 0)
      error = errno;
    if (error)
      ::unlinkat(dir, name_.c_str(), 0);
  }
  file_.letGoOfDosemu();
  if (!error)
    error = syncDirectory(directory_.fd());
  return error ? file_.failErrno(error, IoDirection::Write) : 0;
}

int UnixReplacement::discard() {
  if (done_)
    return 0;
  done_ = true;
  file_.close(); // lets go of dosemu2's hold too
  InterruptCleanup::Blocked blocked;
  if (::unlinkat(directory_.fd(), name_.c_str(), 0) != 0)
    return file_.failErrno(errno); // still remembered: a signal tries again
  InterruptCleanup::forgetTemporary(hostPath_);
  return 0;
}

} // namespace dizivav
