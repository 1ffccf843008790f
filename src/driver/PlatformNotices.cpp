#include "driver/PlatformNotices.h"

#include "platform/PrintableText.h"

#include <string>

namespace dizivav {

void tellPlatformNotices(Platform platform) {
  Console &console = platform.console;
  // The lines quote host paths.
  auto tell = [&console](const std::string &notice) {
    console.writeError(printableHostText(notice) + "\n");
  };
  for (const std::string &notice : platform.files.takeNotices())
    tell(notice);
  // Those of the rest of the run, as they come.
  platform.files.tellNoticesThrough(tell);
}

} // namespace dizivav
