#pragma once

#include "platform/DosError.h"

#include <cstdint>
#include <string>

namespace dizivav {

// The DOS error number for a Win32 error code: not found (file, path, name,
// drive) 2; access denied, a sharing or lock violation and a write-protected
// disk 5, so that a countdown waits for any holder; too many open files 4;
// an invalid handle 6; no memory 8; another device 17; a full disk 39; an
// existing file 80; a file too large 223; an invalid parameter or seek 1;
// a device fault 30 (read) or 29 (write); anything else 31.
int dosErrorFromWin32(std::uint32_t error,
                      IoDirection direction = IoDirection::None);

// The system's own description of a Win32 error code, on one line.
std::string win32Description(unsigned long error);

} // namespace dizivav
