#pragma once

// Keys typed ahead into a pseudo console, and waits on what a run has made
// of them: a run reads keys only in a countdown, so a key it has taken says
// how far the countdown has come.
#include "ChildProcess.h"
#include "PseudoConsole.h"

#include <windows.h>

#include <chrono>

namespace dizivav::e2e {

// Until the console's input holds no event: the run has read every key put
// there. False once the run ended first or the deadline passed.
inline bool waitUntilRead(const ConsoleInput &input, const ChildProcess &run) {
  auto end = std::chrono::steady_clock::now() + DEADLINE;
  while (input.events() != 0) {
    if (!run.running() || std::chrono::steady_clock::now() >= end)
      return input.events() == 0;
    Sleep(10);
  }
  return true;
}

// Until the console's input holds an event: it has made a key of the bytes
// typed. False once the deadline passed first.
inline bool waitUntilTyped(const ConsoleInput &input) {
  auto end = std::chrono::steady_clock::now() + DEADLINE;
  while (input.events() == 0) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    Sleep(10);
  }
  return true;
}

// A key that no countdown answers.
inline void pressX(ConsoleInput &input) { input.press('X', 45, L'x'); }

} // namespace dizivav::e2e
