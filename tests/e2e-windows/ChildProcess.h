#pragma once

#include <windows.h>

#include "PseudoConsole.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dizivav::e2e {

// How long a test waits for a program before it gives up. A safety net for
// a hung program, never a timing assertion.
inline constexpr std::chrono::seconds DEADLINE{40};

// A Windows program started by CreateProcessW, with its standard input on
// NUL and its standard output and error in files of their own, read back as
// bytes; with no console, or with a pseudo console of the test's.
class ChildProcess {
public:
  // argv[0] is the program's path. The environment is this process's,
  // without any DIZIVAV_* variable, and then env. The output files go to
  // outputDir, which the program is not to look at. The console, when
  // given, must outlive the program.
  ChildProcess(const std::vector<std::wstring> &argv,
               const std::filesystem::path &cwd,
               const std::map<std::wstring, std::wstring> &env,
               const std::filesystem::path &outputDir,
               const PseudoConsole *console = nullptr);
  ~ChildProcess(); // ends the program if it still runs
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Until the program has ended: its exit status, or -1 once the deadline
  // passed first.
  long waitForExit(std::chrono::milliseconds deadline = DEADLINE);
  // Whether the program has not ended yet.
  bool running() const;
  unsigned long id() const { return process_.dwProcessId; }

  std::string output() const;
  std::string errors() const;

private:
  PROCESS_INFORMATION process_{};
  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
  bool ended_ = false;
};

// Lines of DOS text, split at line feeds, with every carriage return taken
// out: "\r\nA\r\r\nB" gives "", "A", "B".
std::vector<std::string> textLines(const std::string &text);

} // namespace dizivav::e2e
