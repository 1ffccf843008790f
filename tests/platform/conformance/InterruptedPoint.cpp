// A run of the Windows backend for the conformance rows to interrupt: in
// the current directory, with the drives the environment maps, it gets to
// the point named (reachPoint), makes the ready file and waits for the
// Ctrl-C that ends it.
//   interrupted_point replacement|temporary READY

#include "World.h"

#include "platform/HostDrives.h"
#include "platform/InterruptCleanup.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/Win32ToDos.h"
#include "platform/windows/WindowsFileSystem.h"

#include <string>
#include <windows.h>

#include <shellapi.h>

int main() {
  using namespace dizivav;
  using conformance::World;
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3)
    return 2;
  World::Point point = std::wstring(arguments[1]) == L"replacement"
                           ? World::Point::WritingReplacement
                           : World::Point::WritingTemporary;
  InterruptCleanup::install();
  auto startup = resolveStartup(hostEnvironment());
  if (!startup.value)
    return 3;
  WindowsFileSystem files(std::move(*startup.value));
  if (!conformance::reachPoint(files, point))
    return 4;
  CloseHandle(CreateFileW(arguments[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only the interrupt ends it.
  WaitForSingleObject(GetCurrentProcess(), INFINITE);
  return 5;
}
