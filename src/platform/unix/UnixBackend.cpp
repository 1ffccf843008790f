#include "platform/unix/UnixBackend.h"

#include "platform/InterruptCleanup.h"
#include "platform/MessageOutput.h"
#include "platform/PrintableText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace dizivav {

UnixBackend::UnixBackend(Startup startup, UnixFileSystem::SharePeers peers)
    : files(std::move(startup), std::move(peers)) {}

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

namespace {

void sayOnError(const std::string &text) {
  // The lines quote host paths.
  std::string line = printableHostText(text) + "\n";
  writeAll(STDERR_FILENO, line.data(), line.size());
}

// The setting that lets a run go on past a share state it does not know.
const char *const GO_ON_SETTING = "DIZIVAV_DOSEMU2_LAYOUT";

void checkSharePeers(const UnixFileSystem::SharePeers &peers) {
  const char *setting = std::getenv(GO_ON_SETTING);
  bool goOn = setting && std::string_view(setting) == "ignore";
  if (setting && !goOn) {
    sayOnError(std::string(GO_ON_SETTING) + "=" + setting +
               ": set it to ignore, or leave it unset");
    std::exit(1);
  }
  std::vector<std::string> notes, problems;
  for (const auto &peer : peers) {
    std::string problem = peer->checkBeforeRun(goOn, notes);
    if (!problem.empty())
      problems.push_back(std::move(problem));
  }
  for (const std::string &note : notes)
    sayOnError(note);
  for (const std::string &problem : problems)
    sayOnError(goOn ? "Warning: " + problem + "; going on, as " +
                          GO_ON_SETTING + "=ignore says"
                    : problem + " (" + GO_ON_SETTING +
                          "=ignore runs regardless)");
  if (!problems.empty() && !goOn)
    std::exit(1);
}

} // namespace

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
  auto peers = UnixFileSystem::emulatorPeers();
  checkSharePeers(peers);
  auto backend = std::make_unique<UnixBackend>(std::move(*startup.value),
                                               std::move(peers));
  // Nothing written there reaches anyone: a command whose output is its
  // result must not pass for done.
  if (outputClosed)
    backend->console.refuseOutput();
  return backend;
}

} // namespace dizivav
