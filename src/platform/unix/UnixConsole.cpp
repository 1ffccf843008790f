#include "platform/unix/UnixConsole.h"

#include "platform/InterruptCleanup.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

// The console whose pending output an exit() elsewhere must still write.
UnixConsole *g_active = nullptr;

extern "C" void finishActiveConsole() {
  if (g_active)
    g_active->finish();
}

// Whether the terminal named by TERM addresses its cursor.
bool addressesCursor(const char *term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

HandleStreams::Leads leadsOf(const Terminal *terminal, int outputFd,
                             int errorFd) {
  HandleStreams::Leads leads;
  leads.outputDevice = isCharacterDevice(outputFd) || isPipe(outputFd);
  // A write of its own for each message cost the most of a run to one; a
  // pipe's reader (a log, tee) still gets each line before every wait.
  leads.outputPaced = leads.outputDevice;
  leads.outputIsScreen = terminal && terminal->isSameDevice(outputFd);
  leads.errorIsScreen = terminal && terminal->isSameDevice(errorFd);
  leads.outputGlyphs = ::isatty(outputFd) == 1;
  leads.errorGlyphs = ::isatty(errorFd) == 1;
  struct stat output {
  }, error{};
  bool sameFile =
      ::fstat(outputFd, &output) == 0 && ::fstat(errorFd, &error) == 0 &&
      output.st_dev == error.st_dev && output.st_ino == error.st_ino;
  leads.errorNotesInBlocks =
      !leads.errorIsScreen && !sameFile &&
      (isPipe(errorFd) ||
       (::fstat(errorFd, &error) == 0 && S_ISREG(error.st_mode)));
  return leads;
}

} // namespace

UnixConsole::UnixConsole()
    : UnixConsole(Terminal::openControlling(), STDOUT_FILENO, STDERR_FILENO,
                  addressesCursor(std::getenv("TERM"))) {}

UnixConsole::UnixConsole(std::unique_ptr<Terminal> terminal, int outputFd,
                         int errorFd, bool addressable)
    : Console(screen_, streams_), screen_(std::move(terminal), addressable),
      pacedWriter_(outputFd),
      streams_(outputFd, errorFd,
               leadsOf(screen_.terminal(), outputFd, errorFd)) {
  static bool registered = false;
  if (!registered) {
    registered = std::atexit(finishActiveConsole) == 0;
    std::signal(SIGPIPE, SIG_IGN);
  }
  if (streams_.paced())
    streams_.queueOutputTo(&pacedWriter_);
  // A terminal without cursor addressing that cannot keep up is not waited
  // for to draw lines that would scroll past unseen, as frames are not.
  if (streams_.paced() && !addressable && ::isatty(outputFd) == 1)
    pacedWriter_.dropUnseenLines();
  // Messages for the terminal wait in the frame, which the ending writes
  // in place of the message buffer (that one stays empty then).
  framesHoldMessages_ =
      screen_.addressable() && streams_.isScreen(Stream::Output);
  if (framesHoldMessages_)
    InterruptCleanup::messageOutput(outputFd, &screen_.frame());
  g_active = this;
}

UnixConsole::~UnixConsole() {
  finish();
  if (framesHoldMessages_)
    InterruptCleanup::forgetMessageOutput(&screen_.frame());
  if (g_active == this)
    g_active = nullptr;
}

void UnixConsole::endProcess(int status) {
  finish();
  pacedWriter_.stop();
  screen_.close();
  if (g_active == this)
    g_active = nullptr;
  std::exit(status & 0xFF);
}

} // namespace dizivav
