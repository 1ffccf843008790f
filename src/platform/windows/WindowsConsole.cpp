#include "platform/windows/WindowsConsole.h"

#include "platform/InterruptCleanup.h"

#include <cstdlib>
#include <string>

namespace dizivav {

namespace {

// The console whose pending output an exit() elsewhere must still write.
WindowsConsole *g_active = nullptr;

extern "C" void finishActiveConsole() {
  if (g_active)
    g_active->finish();
}

void exitProcess(unsigned status) { std::exit(static_cast<int>(status)); }

HandleStreams::Leads leadsOf(bool hasScreen,
                             const WindowsConsole::Streams &streams) {
  HandleStreams::Leads leads;
  leads.outputDevice = streams.outputDevice;
  // A write of its own for each message cost the most of a run to one.
  leads.outputPaced = streams.outputDevice;
  leads.outputIsScreen =
      hasScreen && ConsoleScreen::isConsoleOutput(streams.output);
  leads.errorIsScreen =
      hasScreen && ConsoleScreen::isConsoleOutput(streams.error);
  return leads;
}

} // namespace

WindowsConsole::Streams WindowsConsole::Streams::standard() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return {output, GetStdHandle(STD_ERROR_HANDLE),
          (isCharacterDevice(output) || isPipe(output)) &&
              !ConsoleScreen::isConsoleOutput(output)};
}

WindowsConsole::WindowsConsole()
    : WindowsConsole(ConsoleScreen::openAttached(), Streams::standard()) {}

WindowsConsole::WindowsConsole(std::unique_ptr<ConsoleScreen> screen,
                               Streams streams, Ending ending)
    : Console(screen_, streams_), screen_(std::move(screen)),
      streams_(streams.output, streams.error,
               leadsOf(screen_.present(), streams)),
      ending_(ending ? ending : exitProcess) {
  static bool registered = false;
  if (!registered)
    registered = std::atexit(finishActiveConsole) == 0;
  InterruptCleanup::Critical critical;
  g_active = this;
  InterruptCleanup::consoleFinish(
      [this](const std::string &line) { interrupted(line); });
}

WindowsConsole::~WindowsConsole() {
  finish();
  InterruptCleanup::Critical critical;
  if (g_active == this) {
    g_active = nullptr;
    InterruptCleanup::consoleFinish(nullptr);
  }
}

void WindowsConsole::interrupted(const std::string &line) {
  write("\n" + line + "\n");
  finish();
}

void WindowsConsole::endProcess(int status) {
  {
    InterruptCleanup::Critical critical;
    finish();
    if (g_active == this) {
      g_active = nullptr;
      InterruptCleanup::consoleFinish(nullptr);
    }
  }
  ending_(static_cast<unsigned>(status) & 0xFFu);
  std::abort(); // an ending that returned
}

} // namespace dizivav
