#pragma once

#include "platform/DosError.h"

namespace dizivav {

// The DOS error number for an errno value: ENOENT/ENOTDIR 2, EACCES/EPERM,
// a refused lock and a file that is no regular one 5, EROFS 19, EMFILE 4,
// EBADF 6, ENOMEM 8, EIO 30 (read) or 29 (write), ENOSPC 39, EEXIST 80,
// EFBIG DOS_FILE_TOO_LARGE, EINVAL and what the file system does not offer
// (ENOSYS, EOPNOTSUPP) 1, EXDEV (a link out of the drive) 17, a file system
// gone away 21, a lock refused for another reason 33; any other value a
// read or write fault by its direction (a read fault when it has none), so
// that every error has a number and a description.
int dosErrorFromErrno(int error, IoDirection direction = IoDirection::None);

} // namespace dizivav
