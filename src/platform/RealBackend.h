#pragma once

// The real backend of the host the program is built for, and its command
// line, for main alone (it links that backend).

#ifdef _WIN32
#include "platform/windows/DosCommandLine.h"
#include "platform/windows/WindowsBackend.h"

namespace dizivav {
using RealBackend = WindowsBackend;
using RealCommandLine = DosCommandLine;
} // namespace dizivav
#else
#include "platform/unix/UnixBackend.h"

namespace dizivav {
using RealBackend = UnixBackend;

// The bytes as given.
class RealCommandLine {
public:
  RealCommandLine(int argc, char **argv) : argc_(argc), argv_(argv) {}
  int argc() const { return argc_; }
  const char *const *argv() const { return argv_; }

private:
  int argc_;
  char **argv_;
};
} // namespace dizivav
#endif
