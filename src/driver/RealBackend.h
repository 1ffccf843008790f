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
#include "platform/HostName.h"
#include "platform/unix/UnixBackend.h"

#include <string>
#include <vector>

namespace dizivav {
using RealBackend = UnixBackend;

// The command line as a DOS program is given it: the host's UTF-8 as code
// page 437 bytes, by the rule of Windows' command line too.
class RealCommandLine {
public:
  RealCommandLine(int argc, char **argv) {
    for (int i = 0; i < argc; ++i)
      arguments_.push_back(dosFromHostArgument(argv[i]));
    for (const std::string &argument : arguments_)
      pointers_.push_back(argument.c_str());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char *const *argv() const { return pointers_.data(); }

private:
  std::vector<std::string> arguments_;
  std::vector<const char *> pointers_;
};
} // namespace dizivav
#endif
