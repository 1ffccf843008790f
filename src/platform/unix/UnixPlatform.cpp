#include "platform/unix/UnixPlatform.h"

#include "platform/PrintableText.h"
#include "platform/unix/MessageOutput.h"

#include <cstdlib>
#include <unistd.h>

namespace dizivav {

UnixPlatform::UnixPlatform(Startup startup) : files(std::move(startup)) {}

std::unique_ptr<UnixPlatform> UnixPlatform::create() {
  auto startup =
      resolveStartup([](const char *name) { return std::getenv(name); });
  if (!startup.value) {
    // The line quotes environment values and host paths.
    std::string line = printableHostText(startup.problem) + "\n";
    writeAll(STDERR_FILENO, line.data(), line.size());
    std::exit(1);
  }
  return std::make_unique<UnixPlatform>(std::move(*startup.value));
}

} // namespace dizivav
