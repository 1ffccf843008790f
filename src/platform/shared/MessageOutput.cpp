#include "platform/MessageOutput.h"

#include "platform/InterruptCleanup.h"
#include "platform/TextMode.h"

namespace dizivav {

// The buffering rules, alike on every system; writeAll and the setting up
// are each backend's own.

void MessageOutput::emit(const char *data, std::size_t size) {
  if (!broken_ && !writeAll(handle_, data, size))
    broken_ = true;
}

void MessageOutput::write(std::string_view text) {
  InterruptCleanup::Critical critical; // the ending writes pending_
  if (broken_)
    return;
  // Data before the message goes first, and the message's blocks start
  // where DOS's would.
  if (dataPending_)
    handPending();
  if (device_) {
    std::string translated = withCrLf(text);
    emit(translated.data(), translated.size());
    return;
  }
  if (queue_) {
    // The same bytes in fewer, larger hand-overs: the blocks' edges are
    // seen by nobody on a device or a pipe.
    appendWithCrLf(pending_, text);
    if (pending_.size() >= QUEUED_BLOCK_SIZE)
      handPending();
    return;
  }
  collectMessage(pending_, text, [this] { handPending(); });
}

void MessageOutput::writeData(std::string_view text) {
  InterruptCleanup::Critical critical;
  if (broken_)
    return;
  // A message block under way is data's start: the bytes stay in order.
  dataPending_ = true;
  while (!text.empty()) {
    std::string_view piece = text.substr(0, DATA_BLOCK_SIZE);
    text.remove_prefix(piece.size());
    appendWithCrLf(pending_, piece);
    if (pending_.size() >= DATA_BLOCK_SIZE)
      handPending();
  }
  dataPending_ = !pending_.empty();
}

void MessageOutput::handPending() {
  if (queue_ && !broken_ && !pending_.empty()) {
    std::size_t taken =
        queue_->take(pending_.data(), pending_.size(), !dataPending_);
    if (taken < pending_.size() && !queue_->refused()) {
      // Cut short by an ending signal, whose ending writes the rest.
      pending_.erase(0, taken);
      return;
    }
    broken_ = taken < pending_.size();
  } else if (!pending_.empty()) {
    emit(pending_.data(), pending_.size());
  }
  pending_.clear();
  dataPending_ = false;
}

void MessageOutput::handOver() {
  InterruptCleanup::Critical critical;
  handPending();
}

void MessageOutput::flush() {
  InterruptCleanup::Critical critical;
  handPending();
  if (queue_ && !broken_ && !queue_->drain() && queue_->refused())
    broken_ = true;
}

} // namespace dizivav
