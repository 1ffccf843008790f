// A second Windows process holding a file, as a DOS program does under an
// emulator that turns its share mode into CreateFileW's (DOSBox-X on
// Windows), or as any native program does.
//
//   hold PATH none|read MILLISECONDS
//
// none: read and write, no sharing (a DOS deny-all open). read: read only,
// others may read (a DOS deny-write read). Writes "held" once it holds the
// file and "released" once it has closed it; "error N" and status 1 when the
// open fails with Windows error N.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t **argv) {
  if (argc != 4 ||
      (std::wcscmp(argv[2], L"none") != 0 && std::wcscmp(argv[2], L"read"))) {
    std::fprintf(stderr, "usage: hold PATH none|read MILLISECONDS\n");
    return 2;
  }
  bool readOnly = std::wcscmp(argv[2], L"read") == 0;
  DWORD access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD share = readOnly ? FILE_SHARE_READ : 0;
  HANDLE file = CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
  CloseHandle(file);
  std::printf("released\n");
  return 0;
}
