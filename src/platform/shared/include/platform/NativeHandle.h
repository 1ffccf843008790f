#pragma once

namespace dizivav {

// What the system names an open file by: a descriptor on POSIX, a HANDLE on
// Windows (a void *, so that no system header is needed to name one).
#ifdef _WIN32
using NativeHandle = void *;
#else
using NativeHandle = int;
#endif

} // namespace dizivav
