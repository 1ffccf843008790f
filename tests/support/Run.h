#pragma once

#include "platform/fake/FakePlatform.h"

#include <functional>
#include <string>
#include <string_view>

namespace dizivav::support {

inline constexpr int STILL_RUNNING = -1;

// Runs body on the fake and gives the status it ended the program with, or
// STILL_RUNNING when it returned.
inline int statusOf(const std::function<void()> &body) {
  try {
    body();
  } catch (const ProgramEnded &ended) {
    return ended.status;
  }
  return STILL_RUNNING;
}

// A message as it reaches the console: each line feed after a carriage
// return.
inline std::string device(std::string_view message) {
  std::string bytes;
  for (char c : message) {
    if (c == '\n')
      bytes += '\r';
    bytes += c;
  }
  return bytes;
}

} // namespace dizivav::support
