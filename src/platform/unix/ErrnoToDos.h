#pragma once

#include "platform/DosError.h"

namespace dizivav {

// The DOS error number for an errno value: ENOENT/ENOTDIR 2, EACCES/EPERM,
// a refused lock and EROFS 5, EMFILE 4, EBADF 6, ENOMEM 8, EIO 30 (read) or
// 29 (write), ENOSPC 39, EEXIST 80, EFBIG DOS_FILE_TOO_LARGE, EINVAL 1,
// EXDEV (a link out of the drive) 17; anything else 31.
int dosErrorFromErrno(int error, IoDirection direction = IoDirection::None);

} // namespace dizivav
