/*
 * Names a replacement in the same directory as its file, and makes one through callbacks, clearing
 * first.
 */
#include "platform/ReplacementName.h"

namespace dizivav {

std::string replacementNameOf(const std::string &path) {
  std::size_t name = path.find_last_of("\\:") + 1; // npos + 1 is 0
  return path.substr(0, name) +
         besideName(path.substr(name), REPLACEMENT_SUFFIX);
}

int makeReplacement(
    const std::function<void(const std::string &)> &clear,
    const std::function<ReplacementAttempt(const std::string &, int &)> &make,
    bool &taken) {
  const std::string suffix(REPLACEMENT_SUFFIX);
  clear(suffix);
  int fd = -1;
  ReplacementAttempt attempt = make(suffix, fd);
  // A taken name is told apart from other failures, which also return -1; fd counts only after
  // Made.
  taken = attempt == ReplacementAttempt::Taken;
  return attempt == ReplacementAttempt::Made ? fd : -1;
}

} // namespace dizivav
