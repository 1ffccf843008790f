#include "platform/unix/ErrnoToDos.h"

#include <cerrno>

namespace dizivav {

int dosErrorFromErrno(int error, IoDirection direction) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return DOS_FILE_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EWOULDBLOCK: // a lock refused because another open holds the file
  case EISDIR:
  case ETXTBSY:
  case EBUSY:
  case ENXIO: // a FIFO, a device: never opened as a file
  case ENODEV:
  case EMLINK:
  case ENOTEMPTY:
    return DOS_ACCESS_DENIED;
  case EROFS:
    return DOS_WRITE_PROTECTED;
  case EBADMSG: // something else at one of the tool's own names
    return DOS_INVALID_DATA;
  case EPROTO: // an emulator's share locks not as the tool knows them
    return DOS_SHARING_BUFFER_EXCEEDED;
  case EDEADLK:
  case ENOLCK:
    return DOS_LOCK_VIOLATION;
  case ENOSYS:
  case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
  case ENOTSUP:
#endif
  case EINVAL:
    return DOS_INVALID_FUNCTION;
  case ESPIPE:
    return DOS_SEEK_ERROR;
  case EOVERFLOW:
    return DOS_FILE_TOO_LARGE;
  case ESTALE:
  case ENOTCONN:
  case ECONNABORTED:
  case ETIMEDOUT:
  case EHOSTDOWN:
  case ENETDOWN:
  case ENOMEDIUM:
  case ENOLINK:
  case EREMOTEIO:
    return DOS_DRIVE_NOT_READY;
  case EMFILE:
  case ENFILE:
    return DOS_TOO_MANY_OPEN_FILES;
  case EBADF:
    return DOS_BAD_HANDLE;
  case ENOMEM:
    return DOS_NOT_ENOUGH_MEMORY;
  case EIO:
    return direction == IoDirection::Write ? DOS_WRITE_FAULT : DOS_READ_FAULT;
  case ENOSPC:
  case EDQUOT:
    return DOS_DISK_FULL;
  case EEXIST:
    return DOS_FILE_EXISTS;
  case EFBIG:
    return DOS_FILE_TOO_LARGE;
  case EXDEV: // a link out of the drive
    return DOS_OUTSIDE_DRIVE;
  default:
    return direction == IoDirection::Write ? DOS_WRITE_FAULT : DOS_READ_FAULT;
  }
}

} // namespace dizivav
