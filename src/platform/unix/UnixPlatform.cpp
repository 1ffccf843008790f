#include "platform/unix/UnixPlatform.h"

#include "platform/unix/MessageOutput.h"
#include "platform/unix/SignalCleanup.h"

#include <cstdlib>
#include <unistd.h>

namespace dizivav {

UnixPlatform::UnixPlatform(Startup startup) : files(std::move(startup)) {
  // Whatever a run then builds, a signal ends it in order.
  SignalCleanup::install();
}

std::unique_ptr<UnixPlatform> UnixPlatform::create() {
  auto startup =
      resolveStartup([](const char *name) { return std::getenv(name); });
  if (!startup.value) {
    std::string line = startup.problem + "\n";
    writeAll(STDERR_FILENO, line.data(), line.size());
    std::exit(1);
  }
  return std::make_unique<UnixPlatform>(std::move(*startup.value));
}

} // namespace dizivav
