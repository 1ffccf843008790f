#pragma once

#include <string>
#include <vector>

namespace dizivav {

// The command line as a DOS program is given it: Windows keeps it in
// UTF-16, the program takes code page 437 bytes, by the rule every backend
// keeps (dosFromHostArgument): a character without a byte becomes '?'.
class DosCommandLine {
public:
  // The process's own command line; argc and argv only where the system
  // cannot give it (they are then taken as they are).
  DosCommandLine(int argc, char **argv);
  // For the tests: the wide arguments given.
  explicit DosCommandLine(const std::vector<std::wstring> &arguments);

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  const char *const *argv() const { return pointers_.data(); }

private:
  void point();

  std::vector<std::string> arguments_;
  std::vector<const char *> pointers_;
};

// A wide argument as code page 437 bytes.
std::string dosFromWideArgument(const std::wstring &argument);

} // namespace dizivav
