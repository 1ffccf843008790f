#pragma once

#include "platform/Platform.h"

namespace dizivav {

// Says the file system's notices (FileSystem::takeNotices) on the standard
// error, a line each, once however often it is called, and from then on each
// one of the rest of the run as it comes. Given where the operator sees them:
// after the run has cleared the screen, before it opens a file, or before the
// help text of a text file that is missing.
void tellPlatformNotices(Platform platform);

} // namespace dizivav
