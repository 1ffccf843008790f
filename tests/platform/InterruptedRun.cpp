// A run for an interrupt to end, on the real console: makes the temporary
// and remembers it, says that records change, leaves a message in the
// buffer of the standard output (a file), starts the screen, makes the ready
// file and waits for a key; or, with "stall" for the output, writes its
// messages to a pipe that nobody reads, and makes the ready file once the
// pipe is full, so that the write has stalled.
//   interrupted_run TEMPORARY OUTPUT|stall READY

#include "platform/InterruptCleanup.h"
#include "platform/windows/WindowsConsole.h"

#include <shellapi.h>
#include <string>
#include <thread>
#include <windows.h>

namespace {

constexpr DWORD PIPE_SIZE = 4096;

void makeFile(const std::wstring &path) {
  CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

int main() {
  using namespace dizivav;
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4)
    return 2;
  bool stall = std::wstring(arguments[2]) == L"stall";
  HANDLE output = nullptr, unread = nullptr;
  if (stall)
    CreatePipe(&unread, &output, nullptr, PIPE_SIZE);
  else
    output = CreateFileW(arguments[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  InterruptCleanup::install();
  WindowsConsole console;
  {
    InterruptCleanup::Critical critical;
    makeFile(arguments[1]);
    InterruptCleanup::rememberTemporary(arguments[1]);
  }
  InterruptCleanup::recordsChanging("VRQTEXT.FR$", "VRQTEXT.FRE");
  console.write("pending");
  console.clearScreen();
  if (stall) {
    // The write below asks for far more than the pipe holds: once the pipe
    // is full, it waits for a reader that never comes.
    std::thread watch([unread, ready = std::wstring(arguments[3])] {
      DWORD waiting = 0;
      while (PeekNamedPipe(unread, nullptr, 0, nullptr, &waiting, nullptr) &&
             waiting < PIPE_SIZE)
        Sleep(10);
      makeFile(ready);
    });
    watch.detach();
    console.write(std::string(1 << 16, 'x'));
  } else {
    makeFile(arguments[3]);
  }
  console.readKey();
  return 3;
}
