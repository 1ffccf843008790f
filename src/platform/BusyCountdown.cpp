#include "platform/BusyCountdown.h"

namespace dizivav {

int retryWhileBusy(Platform platform, bool retry, int &secondsLeft,
                   const BusyCountdown &variant,
                   const std::function<int()> &open) {
  Console &console = platform.console;
  for (;;) {
    int fd = open();
    if (!retry || fd != -1 || platform.files.lastError() != DOS_ACCESS_DENIED)
      return fd;
    variant.showBusy(secondsLeft);
    console.waitOneSecond();
    bool last = secondsLeft-- <= variant.lastCount;
    if (last && !variant.keyAfterLast)
      return -1;
    if (console.keyWaiting() && console.readKey() == KEY_ESC) {
      variant.aborted();
      return -1;
    }
    if (last)
      return -1;
  }
}

} // namespace dizivav
