#include "platform/unix/FileDescriptor.h"

#include <unistd.h>

namespace dizivav {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
  if (this != &other)
    reset(other.release());
  return *this;
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = fd;
}

} // namespace dizivav
