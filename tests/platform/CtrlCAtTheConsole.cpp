// The real backend built as a run builds it, held at the moment its console
// is built: the console's first open (CONIN$) makes the ready file and waits
// there for the Ctrl-C the test raises. The interrupt handling, installed
// before, must end the run as an interrupt: its words on the standard error
// (ERRORS, a file) and status 130. Past the console, nothing ended it.
//   ctrl_c_at_console ERRORS READY
// The drive C is the ready file's folder, and the current directory.

#include "PatchImport.h"
#include "platform/windows/WindowsBackend.h"

#include <shellapi.h>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

decltype(&CreateFileW) realCreateFileW = nullptr;
std::wstring ready;

HANDLE WINAPI atTheConsole(LPCWSTR name, DWORD access, DWORD share,
                           LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE model) {
  if (name && std::wstring_view(name) == L"CONIN$") {
    CloseHandle(realCreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only the interrupt's ending leaves here.
    for (;;)
      Sleep(INFINITE);
  }
  return realCreateFileW(name, access, share, security, disposition, flags,
                         model);
}

} // namespace

int main() {
  using namespace dizivav;
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3)
    return 2;
  ready = arguments[2];
  std::wstring folder = ready.substr(0, ready.find_last_of(L"\\/"));
  SetEnvironmentVariableW(L"DIZIVAV_DRIVE_C", folder.c_str());
  SetCurrentDirectoryW(folder.c_str());
  SetStdHandle(STD_ERROR_HANDLE,
               CreateFileW(arguments[1], GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_ALWAYS, 0, nullptr));
  realCreateFileW = support::patchImport("CreateFileW", &atTheConsole);
  auto backend = WindowsBackend::create();
  return 0;
}
