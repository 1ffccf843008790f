/*
 * Writes the last file error to the standard error as one line: a prefix or printable path, a
 * colon and the error's description.
 */
#include "platform/Platform.h"

#include <string>

namespace dizivav {

void reportError(Platform platform, std::string_view prefix) {
  std::string line(prefix);
  line += ": ";
  line += errorDescription(platform.files.lastError());
  line += '\n';
  platform.console.writeError(line);
}

void reportErrorOn(Platform platform, std::string_view path) {
  reportError(platform,
              platform.console.printable(path, Console::Stream::Error));
}

} // namespace dizivav
