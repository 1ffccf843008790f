#pragma once

// The real backend of the host the program is built for, and its command
// line, for main alone (it links that backend).

#ifdef _WIN32
#include "platform/windows/DosCommandLine.h"
#include "platform/windows/WindowsBackend.h"

namespace dizivav {
using RealBackend = WindowsBackend;
} // namespace dizivav
#else
#include "platform/unix/DosCommandLine.h"
#include "platform/unix/UnixBackend.h"

namespace dizivav {
using RealBackend = UnixBackend;
} // namespace dizivav
#endif

namespace dizivav {
using RealCommandLine = DosCommandLine;
} // namespace dizivav
