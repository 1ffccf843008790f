#include "platform/unix/SharePeer.h"

#include "platform/MessageOutput.h"
#include "platform/PrintableText.h"

#include <atomic>
#include <unistd.h>

namespace dizivav {

namespace {

// The living peers, for a signal handler: plain slots it can read at any
// moment.
constexpr int PEER_SLOTS = 16;
std::atomic<SharePeer *> g_peers[PEER_SLOTS];

} // namespace

SharePeer::SharePeer() {
  for (auto &slot : g_peers) {
    SharePeer *empty = nullptr;
    if (slot.compare_exchange_strong(empty, this))
      return;
  }
  // More peers than slots: those past them are let go of by their
  // destructors and the exit alone.
}

SharePeer::~SharePeer() {
  for (auto &slot : g_peers) {
    SharePeer *self = this;
    if (slot.compare_exchange_strong(self, nullptr))
      return;
  }
}

void SharePeer::say(const std::string &hostLine) const {
  if (say_) {
    say_(hostLine);
    return;
  }
  // The lines quote host paths.
  std::string line = printableHostText(hostLine) + "\n";
  writeAll(STDERR_FILENO, line.data(), line.size());
}

void SharePeer::letGoOfEveryPeerAtSignal() {
  for (auto &slot : g_peers)
    if (SharePeer *peer = slot.load())
      peer->letGoAtSignal();
}

} // namespace dizivav
