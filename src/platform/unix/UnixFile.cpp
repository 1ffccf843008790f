#include "platform/unix/UnixFile.h"

#include "platform/InterruptCleanup.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

long UnixFile::readAt(std::int64_t offset, char *bytes, std::size_t size) {
  ssize_t n;
  do
    n = ::pread(fd_.get(), bytes, size, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n < 0 ? failErrno(errno, IoDirection::Read) : static_cast<long>(n);
}

long UnixFile::writeAt(std::int64_t offset, const char *bytes,
                       std::size_t size) {
  // A signal waits until the data is all written: never half a record.
  InterruptCleanup::Critical critical;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_.get(), bytes + done, size - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return failErrno(n < 0 ? errno : EIO, IoDirection::Write);
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(size);
}

std::int64_t UnixFile::length() {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0)
    return failErrno(errno);
  return st.st_size;
}

int UnixFile::sync() {
  int result;
  do
    result = ::fsync(fd_.get());
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : failErrno(errno, IoDirection::Write);
}

int UnixFile::close() {
  int fd = fd_.release();
  if (fd < 0)
    return 0;
  // Linux releases the descriptor even when close reports EINTR.
  int error = ::close(fd) != 0 && errno != EINTR ? errno : 0;
  peers_.clear();
  return error ? failErrno(error, IoDirection::Write) : 0;
}

FileIdentity UnixFile::identity() {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0)
    return {};
  return {static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace dizivav
