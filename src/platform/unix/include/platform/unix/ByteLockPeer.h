#pragma once

#include "platform/unix/SharePeer.h"

namespace dizivav {

// DOSBox-X's share modes: the fcntl lock on one byte of the host file (see
// ShareLock). Exclusive opens take the byte, deny-none ones respect it; the
// lock goes with the descriptor, so nothing is held beside it.
class ByteLockPeer final : public SharePeer {
public:
  std::string checkBeforeRun(bool, std::vector<std::string> &) override {
    return {};
  }
  int open(int fd, const std::string &hostPath, Access access, Share share,
           Holds &holds) override;
  int keepUnopened(int fd, const std::string &hostPath, Holds &kept) override;
  void letGoAtSignal() override {}
};

} // namespace dizivav
