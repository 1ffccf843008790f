#pragma once

#include "platform/File.h"

#include <set>

namespace dizivav {

// One open disk file on Windows: its handle, opened in the sharing mode of
// the open. Reads and writes go by offset.
class WindowsFile final : public FileIo {
public:
  // holds: where a hold of a file that a commit may replace is known while
  // it is open (null for any other open).
  WindowsFile(int &lastError, void *handle,
              std::set<WindowsFile *> *holds = nullptr);
  ~WindowsFile() override;

  long readAt(std::int64_t offset, char *bytes, std::size_t size) override;
  long writeAt(std::int64_t offset, const char *bytes,
               std::size_t size) override;
  std::int64_t length() override;
  int sync() override;
  int close() override;
  FileIdentity identity() override;

  void *handle() const { return handle_; }
  // Closes the handle for a commit that replaces this file: the system
  // renames nothing over an open file. The File stays, closed.
  void letGo();
  // The handle, no longer this object's to close.
  void *release();

  int failWin32(unsigned long error, bool writing = false);

private:
  void forgetHold();

  void *handle_;
  std::set<WindowsFile *> *holds_;
};

// Which file a handle has open: its volume and file index, or none.
FileIdentity identityOf(void *handle);

} // namespace dizivav
