#pragma once

#include <string>
#include <vector>

namespace dizivav {

// The command line as a DOS program is given it: the host's UTF-8 as code
// page 437 bytes, by the rule every backend keeps (dosFromHostArgument).
class DosCommandLine {
public:
  DosCommandLine(int argc, char **argv);

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char *const *argv() const { return pointers_.data(); }

private:
  std::vector<std::string> arguments_;
  std::vector<const char *> pointers_;
};

} // namespace dizivav
