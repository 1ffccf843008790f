// Keeps a pseudo-console alive for the test program that made it, until
// that program ends: a test attaches to the console of this process.
//   console_holder PID

#include <cstdlib>
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  auto pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (parent == nullptr)
    return 1;
  WaitForSingleObject(parent, INFINITE);
  return 0;
}
