#pragma once

#include "platform/HostDrives.h"
#include "platform/InterruptCleanup.h"
#include "platform/Platform.h"
#include "platform/unix/UnixConsole.h"
#include "platform/unix/UnixFileSystem.h"
#include "platform/unix/UnixMemory.h"

#include <memory>

namespace dizivav {

// The real backend: the console and file system that a Platform refers to
// in a real run, built together by main:
//   auto real = UnixBackend::create();
//   Platform p = real->platform();
struct UnixBackend {
  // First of all, before the console is built: an interrupt from here on
  // ends the run in order, never by the system's default.
  InterruptsHandled interrupts;
  UnixConsole console;
  UnixFileSystem files;
  UnixMemory memory;

  explicit UnixBackend(Startup startup, UnixFileSystem::SharePeers peers =
                                            UnixFileSystem::emulatorPeers());

  Platform platform() { return {console, files, memory}; }

  // Reads the drive mapping (DIZIVAV_DRIVE_<letter>) and the current
  // directory. When the current directory lies under no drive, has a
  // component without an 8.3 name, or a drive variable names no directory,
  // writes one line saying what to set to the standard error and exits with
  // status 1, before any file or the terminal is touched.
  // Before that, puts /dev/null on each standard descriptor that is closed
  // (and exits with status 1 when it cannot); a closed standard output is
  // then one that refuses every write. Then looks at the DOS
  // emulators' share state: one whose state is not as the tool knows it (a
  // dosemu2 lock folder of another layout) stops the run with a line saying
  // what is unexpected on the standard error and status 1, unless
  // DIZIVAV_DOSEMU2_LAYOUT=ignore, when the line is a warning and the run
  // goes on. The lines of a run that goes on (that warning, a peer the run
  // cannot meet) are the file system's notices, for the run to say.
  static std::unique_ptr<UnixBackend> create();
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file opened later gets one of them and takes in the messages or
// error reports meant for it. False when one cannot be filled. Sets
// *outputClosed when the standard output was one of them.
bool fillClosedStandardDescriptors(bool *outputClosed = nullptr);

} // namespace dizivav
