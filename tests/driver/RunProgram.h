#pragma once

#include "driver/LanguageUpdate.h"

#include "support/Run.h"

#include <vector>

namespace dizivav::support {

// Runs the program on the fake with the arguments after its name: the
// status it ended with.
inline int runProgram(FakePlatform &fake, std::vector<const char *> arguments) {
  arguments.insert(arguments.begin(), "DIZIVAV");
  return statusOf([&] {
    runLanguageUpdate(fake.platform(), static_cast<int>(arguments.size()),
                      arguments.data());
  });
}

// The text of what reached a device, each CR LF a line feed again.
inline std::string lines(std::string_view device) {
  std::string text;
  for (std::size_t i = 0; i < device.size(); ++i)
    if (!(device[i] == '\r' && i + 1 < device.size() && device[i + 1] == '\n'))
      text += device[i];
  return text;
}

} // namespace dizivav::support
