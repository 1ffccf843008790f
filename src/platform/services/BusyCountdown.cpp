/*
 * Retries a refused open about once a second, showing the count before each wait, until it
 * succeeds, fails otherwise, runs out or ESC is read.
 */
#include "platform/BusyCountdown.h"

namespace dizivav {

bool retryWhileBusy(Platform platform, bool retry, int &secondsLeft,
                    const BusyCountdown &variant,
                    const std::function<bool()> &open) {
  Console &console = platform.console;
  for (;;) {
    if (open())
      return true;
    if (!retry || platform.files.lastError() != DOS_ACCESS_DENIED)
      return false;
    variant.showBusy(secondsLeft);
    console.waitOneSecond();
    // Compared before the decrement: with lastCount 1, a count of 1 is the last and leaves
    // secondsLeft at 0.
    bool last = secondsLeft-- <= variant.lastCount;
    if (last && !variant.keyAfterLast)
      return false;
    if (console.keyWaiting() && console.readKey() == KEY_ESC) {
      variant.aborted();
      return false;
    }
    if (last)
      return false;
  }
}

} // namespace dizivav
