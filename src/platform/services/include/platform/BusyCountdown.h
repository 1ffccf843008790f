#pragma once

#include "platform/Platform.h"

#include <functional>

namespace dizivav {

// Seconds an open refused because another process holds the file is
// retried before it is given up.
inline constexpr int BUSY_WAIT_SECONDS = 30;

// One variant of the busy countdown: its messages and where it stops.
struct BusyCountdown {
  // The lowest count shown; the open is given up after its second.
  int lastCount;
  // Whether ESC is still looked for after the last count's second.
  bool keyAfterLast;
  // Writes the busy message for the count shown.
  std::function<void(int count)> showBusy;
  // Run when ESC was pressed: the countdown then gives up, unless this
  // ends the program itself.
  std::function<void()> aborted;
};

// Opens with open() and, while that is refused with DOS_ACCESS_DENIED and
// retry holds, shows the count, waits one second, counts secondsLeft down
// and tries again; any other key than ESC is swallowed. open() tells
// whether it succeeded. True once it did; false once the open failed
// otherwise, was given up or aborted. secondsLeft is left where the
// countdown stopped.
bool retryWhileBusy(Platform platform, bool retry, int &secondsLeft,
                    const BusyCountdown &variant,
                    const std::function<bool()> &open);

} // namespace dizivav
