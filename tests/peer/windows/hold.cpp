// A second Windows process holding a file, as a DOS program does under an
// emulator that turns its share mode into CreateFileW's (DOSBox-X on
// Windows), or as any native program does.
//
//   hold PATH none|read|mark [READY RELEASE]
//
// none: read and write, no sharing (a DOS deny-all open). read: read only,
// others may read (a DOS deny-write read). mark: write only, others may read
// and delete (as a run holds its unfinished-run mark). Writes "held" once it
// holds the file; given READY and RELEASE, it then makes the file READY and
// keeps the file until the file RELEASE exists, so that the test decides when
// it lets go; without them it lets go at once, a probe of whether the open
// passes. Writes "released" once it has closed the file; "error N" and status 1
// when the open fails with Windows error N.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv) {
  if ((argc != 3 && argc != 5) ||
      (std::wcscmp(argv[2], L"none") != 0 && std::wcscmp(argv[2], L"read") &&
       std::wcscmp(argv[2], L"mark"))) {
    std::fprintf(stderr, "usage: hold PATH none|read|mark [READY RELEASE]\n");
    return 2;
  }
  bool readOnly = std::wcscmp(argv[2], L"read") == 0;
  bool mark = std::wcscmp(argv[2], L"mark") == 0;
  DWORD access = readOnly ? GENERIC_READ
                 : mark   ? GENERIC_WRITE
                          : GENERIC_READ | GENERIC_WRITE;
  DWORD share = readOnly ? FILE_SHARE_READ
                : mark   ? FILE_SHARE_READ | FILE_SHARE_DELETE
                         : 0;
  HANDLE file = CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  if (argc == 5) {
    HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
      std::printf("cannot make the ready file: error %lu\n", GetLastError());
      return 1;
    }
    CloseHandle(ready);
    // The test's word, however long it takes: no clock decides here.
    while (GetFileAttributesW(argv[4]) == INVALID_FILE_ATTRIBUTES)
      Sleep(10);
  }
  CloseHandle(file);
  std::printf("released\n");
  return 0;
}
