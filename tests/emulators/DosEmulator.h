#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dizivav::emulators {

enum class Emulator { DosboxX, Dosemu2 };

std::string nameOf(Emulator emulator);
// The emulator's own account of its version, for the tests' log: the
// answers they hold it to were measured with one revision.
std::string versionOf(Emulator emulator);

// A real DOS emulator running the tests' DOS program (sharetst.asm) with a
// plan, on a drive C that is a host folder the test shares with the tool.
// The emulator's own files (its HOME, its configuration) lie in a scratch
// folder beside, never on drive C.
class DosProgram {
public:
  // Starts the emulator at once; the plan's lines go to C:\PLAN.TXT, an end
  // of the emulator (or of the program) added behind them.
  DosProgram(Emulator emulator, const std::filesystem::path &driveC,
             const std::vector<std::string> &plan);
  ~DosProgram(); // kills an emulator still running
  DosProgram(const DosProgram &) = delete;
  DosProgram &operator=(const DosProgram &) = delete;

  // Until a file of that DOS name is in C:\ (DOS programs under dosemu2
  // make lower-case host names): false once the emulator ended first or the
  // deadline passed.
  bool waitForFile(const std::string &dosName,
                   std::chrono::seconds deadline = std::chrono::seconds(40));
  // Whether a file of that DOS name is in C:\ now.
  bool has(const std::string &dosName) const;
  // Makes the file the DOS program waits for.
  void signal(const std::string &dosName) const;
  // Until the emulator has ended: its exit status, or -1 at the deadline.
  int waitForExit(std::chrono::seconds deadline = std::chrono::seconds(40));
  // The outcome of each line of the plan that ran, as the program logged it
  // ("T 42 VRQ\GEN\VRQTEXT.FRE = 20"), and the emulator's own output.
  std::vector<std::string> log() const;
  std::string output() const;

private:
  bool reap(bool block);

  Emulator emulator_;
  std::filesystem::path driveC_;
  std::filesystem::path scratch_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The host file of a DOS name in folder, in whatever case it is there.
std::filesystem::path findCaseless(const std::filesystem::path &folder,
                                   const std::string &dosName);

} // namespace dizivav::emulators
