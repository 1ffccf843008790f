#include "platform/windows/WindowsBackend.h"

#include "platform/HostDrives.h"
#include "platform/InterruptCleanup.h"
#include "platform/PrintableText.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Win32ToDos.h"

#include <cstdlib>

namespace dizivav {

WindowsBackend::WindowsBackend(Startup startup) : files(std::move(startup)) {}

std::unique_ptr<WindowsBackend> WindowsBackend::create() {
  // Before anything else: Ctrl-C while the drives are read ends the run
  // with its status too.
  InterruptCleanup::install();
  auto startup = resolveStartup(hostEnvironment());
  if (!startup.value) {
    // The line quotes environment values and host paths.
    std::string line = printableHostText(startup.problem) + "\n";
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD done = 0;
    if (ConsoleScreen::isConsoleOutput(error)) {
      std::wstring wide = wideFromUtf8(line);
      WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &done,
                    nullptr);
    } else {
      writeAll(error, line.data(), line.size());
    }
    std::exit(1);
  }
  return std::make_unique<WindowsBackend>(std::move(*startup.value));
}

} // namespace dizivav
