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
  if (device_) {
    std::string translated = withCrLf(text);
    emit(translated.data(), translated.size());
    return;
  }
  collectMessage(pending_, text, [this] { flush(); });
}

void MessageOutput::flush() {
  InterruptCleanup::Critical critical;
  if (!pending_.empty())
    emit(pending_.data(), pending_.size());
  pending_.clear();
}

} // namespace dizivav
