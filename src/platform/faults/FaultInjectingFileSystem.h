#pragma once

#include "platform/FileSystem.h"
#include "platform/faults/FailurePlan.h"

#include <map>
#include <string>
#include <string_view>

namespace dizivav {

// Any file system with a failure plan in front of it: each operation is
// counted and logged by the plan, the one planned fails with the plan's DOS
// error (or moves half its bytes) and every other one reaches the file
// system inside unchanged. An injected failure leaves what the operation's
// own failure would leave: a failed close or discard still lets go of the
// descriptor, a failed commit deletes the replacement, a failed discard
// leaves the replacement's file behind.
class FaultInjectingFileSystem final : public FileSystem {
public:
  FaultInjectingFileSystem(FileSystem &inner, FailurePlan &plan)
      : inner_(inner), plan_(plan) {}

  bool exists(std::string_view path) override;
  int openExclusiveUpdate(std::string_view path) override;
  int openSharedRead(std::string_view path) override;
  int openExclusiveOutput(std::string_view path) override;
  int openExclusiveHold(std::string_view path) override;
  int createReplacement(std::string_view path, int modelFd) override;
  int commitReplacement(int fd) override;
  int discardReplacement(int fd) override;
  int placeMark(std::string_view path, std::string_view backupPath) override;
  int findMark(std::string_view path, std::string_view backupPath) override;
  int removeMark(std::string_view path) override;
  int createTemporary(std::string &name) override;
  void setMode(int fd, FileMode mode) override { inner_.setMode(fd, mode); }
  int lastError() override;
  std::int64_t fileLength(int fd) override;
  std::int64_t seek(int fd, std::int64_t offset) override;
  long read(int fd, void *buffer, std::size_t size) override;
  long write(int fd, const void *buffer, std::size_t size) override;
  int sync(int fd) override;
  int close(int fd) override;
  int attachStream(int fd) override;
  long readLine(int stream, char *buffer, int size) override;
  long writeText(int stream, std::string_view text) override;
  int closeStream(int stream) override;
  int remove(std::string_view path) override;
  std::string currentDirectory() override { return inner_.currentDirectory(); }
  bool searchDirectory(std::string_view pattern,
                       std::vector<DirectoryEntry> &entries) override;
  std::size_t freeMemory() override { return inner_.freeMemory(); }
  std::unique_ptr<char[]> allocate(std::size_t size) override;

private:
  // Counts one operation: true when the plan fails it, its error then the
  // one lastError gives.
  bool injected(std::string_view name, std::string_view argument);
  // What reached the file system inside: a failure there makes its error
  // the last one.
  template <typename T> T passed(T result, bool failed) {
    if (failed)
      injectedError_ = 0;
    return result;
  }
  template <typename T> T passed(T result) {
    return passed(result, result < 0);
  }
  // An injected failure of an operation whose own failure still lets go of
  // the descriptor: release, done by the file system inside, decides.
  int releasedAnyway(int released);
  // An open that succeeded is remembered under its path, for the log.
  int opened(int fd, std::string_view path);
  // The bytes a short transfer moves: half, at least one, since 0 means the
  // end of the data.
  std::size_t transferred(std::size_t size) const;
  std::string nameOf(int fd) const;
  int descriptorOf(int stream) const;

  FileSystem &inner_;
  FailurePlan &plan_;
  int injectedError_ = 0;            // 0 when the last failure came from inside
  std::map<int, std::string> names_; // descriptor -> the path it opened
  std::map<int, int> streams_;       // stream -> descriptor
};

} // namespace dizivav
