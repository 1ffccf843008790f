#pragma once

#include "platform/Platform.h"

namespace dizivav {

// Says the file system's notices (FileSystem::notices) on the standard
// error, a line each, and from then on each one of the rest of the run as it
// comes. Given where the operator sees them: after the run has cleared the
// screen, before it opens a file.
void tellPlatformNotices(Platform platform);

} // namespace dizivav
