#include "platform/unix/DosError.h"

#include "platform/FileSystem.h"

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
    return 4;
  case EBADF:
    return 6;
  case ENOMEM:
    return 8;
  case EIO:
    return direction == IoDirection::Write ? 29 : 30;
  case ENOSPC:
  case EDQUOT:
    return 39;
  case EEXIST:
    return 80;
  case EFBIG:
    return DOS_FILE_TOO_LARGE;
  case EINVAL:
    return 1;
  case EXDEV: // a link out of the drive
    return DOS_OUTSIDE_DRIVE;
  default:
    return DOS_GENERAL_FAILURE;
  }
}

} // namespace dizivav
