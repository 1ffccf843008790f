#include "platform/unix/ShareLock.h"

#include <cerrno>
#include <fcntl.h>

namespace dizivav {

namespace {

struct flock byteLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(ShareLock::OFFSET);
  lock.l_len = 1;
  lock.l_pid = 0; // required for open file description locks
  return lock;
}

int lockRetry(int fd, int command, struct flock &lock) {
  int result;
  do
    result = ::fcntl(fd, command, &lock);
  while (result != 0 && errno == EINTR);
  return result;
}

// What a failed lock call means for the open.
int outcome(int error) {
  switch (error) {
  case EAGAIN:
  case EACCES:
    return EWOULDBLOCK;
  case EINVAL: // a kernel without open file description locks
  case ENOLCK: // a file system, or its server, without record locks
    return 0;
  default:
    return error;
  }
}

// Whether a lock of type would find another open's lock on the byte: 0 when
// not, EWOULDBLOCK when so, or the error of the question.
int probe(int fd, short type) {
  struct flock lock = byteLock(type);
  if (lockRetry(fd, F_OFD_GETLK, lock) != 0)
    return outcome(errno);
  return lock.l_type == F_UNLCK ? 0 : EWOULDBLOCK;
}

} // namespace

int ShareLock::denyAll(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0)
    return errno;
  short type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  if (type == F_RDLCK) {
    // A read lock alone would let other readers' locks stand.
    if (int error = probe(fd, F_WRLCK))
      return error;
  }
  // One call both checks and takes: nobody can slip in between.
  struct flock lock = byteLock(type);
  return lockRetry(fd, F_OFD_SETLK, lock) == 0 ? 0 : outcome(errno);
}

int ShareLock::denyNone(int fd) { return probe(fd, F_RDLCK); }

int ShareLock::heldByNobody(int fd) { return probe(fd, F_WRLCK); }

} // namespace dizivav
