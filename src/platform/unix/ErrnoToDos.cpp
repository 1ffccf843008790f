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
  case EROFS:
  case EISDIR:
  case ETXTBSY:
  case EBUSY:
    return DOS_ACCESS_DENIED;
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
  case EINVAL:
    return DOS_INVALID_FUNCTION;
  case EXDEV: // a link out of the drive
    return DOS_OUTSIDE_DRIVE;
  default:
    return DOS_GENERAL_FAILURE;
  }
}

} // namespace dizivav
