#include "platform/Platform.h"

#include <string>

namespace dizivav {

std::string_view errorDescription(int dosError) {
  switch (dosError) {
  case 1:
    return "Invalid function";
  case DOS_FILE_NOT_FOUND:
    return "No such file or directory";
  case 4:
    return "Too many open files";
  case DOS_ACCESS_DENIED:
    return "Permission denied";
  case 6:
    return "Bad file number";
  case 8:
    return "Not enough memory";
  case DOS_OUTSIDE_DRIVE:
    return "Link leads out of the drive";
  case 19:
    return "Write protected";
  case 29:
    return "Write fault";
  case 30:
    return "Read fault";
  case 39:
    return "No space left on device";
  case 80:
    return "File exists";
  case DOS_FILE_TOO_LARGE:
    return "File too large";
  default:
    return "Unknown error";
  }
}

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
