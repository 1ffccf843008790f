#include "platform/unix/MessageOutput.h"

#include "platform/InterruptCleanup.h"
#include "platform/TextMode.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

bool writeAll(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    // Retried, unless the signal that interrupted it ends the run.
    if (n < 0 && errno == EINTR && !InterruptCleanup::deferred())
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    // Cut short by a signal that ends the run: the rest could block for ever.
    if (size > 0 && InterruptCleanup::deferred()) {
      errno = EINTR;
      return false;
    }
  }
  return true;
}

bool isCharacterDevice(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

MessageOutput::MessageOutput(int fd, bool device) : fd_(fd), device_(device) {
  pending_.reserve(BUFFER_SIZE);
  InterruptCleanup::messageOutput(fd, &pending_);
}

MessageOutput::~MessageOutput() {
  flush();
  InterruptCleanup::forgetMessageOutput(&pending_);
}

void MessageOutput::emit(const char *data, std::size_t size) {
  if (!broken_ && !writeAll(fd_, data, size))
    broken_ = true;
}

void MessageOutput::write(std::string_view text) {
  InterruptCleanup::Critical critical; // a signal's ending writes pending_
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
