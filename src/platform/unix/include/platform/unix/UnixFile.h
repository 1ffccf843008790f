#pragma once

#include "platform/File.h"
#include "platform/unix/ErrnoToDos.h"
#include "platform/unix/FileDescriptor.h"
#include "platform/unix/SharePeer.h"

namespace dizivav {

// One open regular file of a POSIX host: its descriptor, which carries the
// flock lock of its sharing mode. Reads and writes go by offset (pread,
// pwrite), so that a record costs one system call each way. Beside the
// descriptor it keeps the open as the DOS emulators' programs see it.
class UnixFile final : public FileIo {
public:
  UnixFile(int &lastError, int fd, SharePeer::Holds peers = {})
      : FileIo(lastError), fd_(fd), peers_(std::move(peers)) {}

  long readAt(std::int64_t offset, char *bytes, std::size_t size) override;
  long writeAt(std::int64_t offset, const char *bytes,
               std::size_t size) override;
  std::int64_t length() override;
  int sync() override;
  int close() override;
  FileIdentity identity() override;

  int fd() const { return fd_.get(); }
  // The descriptor, no longer this object's to close.
  int release() { return fd_.release(); }
  // Lets the emulators' DOS programs open the file again.
  void letGoOfPeers() { peers_.clear(); }

  int failErrno(int error, IoDirection direction = IoDirection::None) {
    return fail(dosErrorFromErrno(error, direction));
  }

private:
  FileDescriptor fd_;
  SharePeer::Holds peers_;
};

} // namespace dizivav
