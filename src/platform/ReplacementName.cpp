#include "platform/ReplacementName.h"

namespace dizivav {

int makeReplacement(
    const std::function<void(const std::string &)> &clear,
    const std::function<ReplacementAttempt(const std::string &, int &)> &make,
    bool &taken) {
  const std::string suffix(REPLACEMENT_SUFFIX);
  clear(suffix);
  int fd = -1;
  ReplacementAttempt attempt = make(suffix, fd);
  taken = attempt == ReplacementAttempt::Taken;
  return attempt == ReplacementAttempt::Made ? fd : -1;
}

} // namespace dizivav
