#include "driver/PlatformNotices.h"

#include "platform/PrintableText.h"

#include <string>

namespace dizivav {

void tellPlatformNotices(Platform platform) {
  // The lines quote host paths.
  for (const std::string &notice : platform.files.takeNotices())
    platform.console.writeError(printableHostText(notice) + "\n");
}

} // namespace dizivav
