#pragma once

#include "platform/InterruptCleanup.h"
#include "platform/Platform.h"
#include "platform/windows/WindowsConsole.h"
#include "platform/windows/WindowsFileSystem.h"

#include <memory>

namespace dizivav {

// The real backend: the console and file system that a Platform refers to
// in a real run, built together by main:
//   auto real = WindowsBackend::create();
//   Platform p = real->platform();
struct WindowsBackend {
  // First of all, before the console is built: an interrupt from here on
  // ends the run in order, never by the system's default.
  InterruptsHandled interrupts;
  WindowsConsole console;
  WindowsFileSystem files;
  Memory memory;

  explicit WindowsBackend(Startup startup);

  Platform platform() { return {console, files, memory}; }

  // Reads the drive mapping (DIZIVAV_DRIVE_<letter>) and the current
  // directory. When the current directory lies under no drive, has a
  // component without an 8.3 name, or a drive variable names no directory,
  // writes one line saying what to set to the standard error and exits with
  // status 1, before any file or the console is touched.
  static std::unique_ptr<WindowsBackend> create();
};

} // namespace dizivav
