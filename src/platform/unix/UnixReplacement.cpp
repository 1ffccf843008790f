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
  // Renamed while still open: its lock is what tells another run that this
  // is no dead run's leftover, and once it is closed that run may delete it.
  // Its data is the caller's to sync first, as on every backend: a sync
  // here as well would write nothing more.
  int error = 0;
  {
    InterruptCleanup::Blocked blocked;
    InterruptCleanup::forgetTemporary(hostPath_);
    int dir = directory_.fd();
    if (::renameat(dir, name_.c_str(), dir, target_.c_str()) != 0) {
      error = errno;
      ::unlinkat(dir, name_.c_str(), 0);
    }
  }
  if (::close(file_.release()) != 0 && errno != EINTR && !error)
    error = errno;
  file_.letGoOfPeers();
  if (!error)
    error = syncDirectory(directory_.fd());
  return error ? file_.failErrno(error, IoDirection::Write) : 0;
}

int UnixReplacement::discard() {
  if (done_)
    return 0;
  done_ = true;
  InterruptCleanup::Blocked blocked;
  // Deleted while still held, for the same reason: once closed, the name
  // may be another run's replacement.
  int error = ::unlinkat(directory_.fd(), name_.c_str(), 0) == 0 ? 0 : errno;
  file_.close(); // lets go of dosemu2's hold too
  if (error)
    return file_.failErrno(error); // still remembered: a signal tries again
  InterruptCleanup::forgetTemporary(hostPath_);
  return 0;
}

} // namespace dizivav
