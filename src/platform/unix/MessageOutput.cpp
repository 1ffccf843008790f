#include "platform/MessageOutput.h"

#include "platform/InterruptCleanup.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

bool writeAll(NativeHandle fd, const char *data, std::size_t size) {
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

bool isCharacterDevice(NativeHandle fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

bool isPipe(NativeHandle fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Registered, so that an ending signal writes what is buffered.
MessageOutput::MessageOutput(NativeHandle fd, bool device)
    : handle_(fd), device_(device) {
  pending_.reserve(BUFFER_SIZE);
  InterruptCleanup::messageOutput(fd, &pending_);
}

MessageOutput::~MessageOutput() {
  flush();
  InterruptCleanup::forgetMessageOutput(&pending_);
}

} // namespace dizivav
