#include "platform/unix/DosCommandLine.h"

#include "platform/HostName.h"

namespace dizivav {

DosCommandLine::DosCommandLine(int argc, char **argv) {
  for (int i = 0; i < argc; ++i)
    arguments_.push_back(dosFromHostArgument(argv[i]));
  // Pointed at once all are in place, so that none moves after.
  for (const std::string &argument : arguments_)
    pointers_.push_back(argument.c_str());
  pointers_.push_back(nullptr);
}

} // namespace dizivav
