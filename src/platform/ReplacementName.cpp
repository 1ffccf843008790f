#include "platform/ReplacementName.h"

namespace dizivav {

std::string replacementSuffix(int n) {
  return n == 1 ? ".new" : ".new" + std::to_string(n);
}

int makeReplacement(
    const std::function<void(const std::string &)> &clear,
    const std::function<ReplacementAttempt(const std::string &, int &)> &make,
    bool &allTaken) {
  allTaken = false;
  for (int n = 1; n <= REPLACEMENT_NAMES; ++n)
    clear(replacementSuffix(n));
  for (int n = 1; n <= REPLACEMENT_NAMES; ++n) {
    int fd = -1;
    switch (make(replacementSuffix(n), fd)) {
    case ReplacementAttempt::Made:
      return fd;
    case ReplacementAttempt::Failed:
      return -1;
    case ReplacementAttempt::Taken:
      break; // held by a run still writing it
    }
  }
  allTaken = true;
  return -1;
}

} // namespace dizivav
