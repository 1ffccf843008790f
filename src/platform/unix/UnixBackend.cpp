#include "platform/unix/UnixBackend.h"

#include "platform/InterruptCleanup.h"
#include "platform/MessageOutput.h"
#include "platform/PrintableText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace dizivav {

UnixBackend::UnixBackend(Startup startup) : files(std::move(startup)) {}

bool fillClosedStandardDescriptors(bool *outputClosed) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    if (fd == STDOUT_FILENO && outputClosed)
      *outputClosed = true;
    // The lowest free descriptor: this one, as those below it are open.
    int opened;
    do
      opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    while (opened < 0 && errno == EINTR);
    if (opened != fd) {
      if (opened >= 0)
        ::close(opened);
      return false;
    }
  }
  return true;
}

std::unique_ptr<UnixBackend> UnixBackend::create() {
  bool outputClosed = false;
  if (!fillClosedStandardDescriptors(&outputClosed))
    std::exit(1); // with no safe place for a message
  auto startup = resolveStartup(hostEnvironment());
  if (!startup.value) {
    // The line quotes environment values and host paths.
    std::string line = printableHostText(startup.problem) + "\n";
    writeAll(STDERR_FILENO, line.data(), line.size());
    std::exit(1);
  }
  auto backend = std::make_unique<UnixBackend>(std::move(*startup.value));
  // Nothing written there reaches anyone: a command whose output is its
  // result must not pass for done.
  if (outputClosed)
    backend->console.refuseOutput();
  return backend;
}

} // namespace dizivav
