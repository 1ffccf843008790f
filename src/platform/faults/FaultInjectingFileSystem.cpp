#include "platform/faults/FaultInjectingFileSystem.h"

#include "platform/DosName.h"

namespace dizivav {

// --- Counting, failing, remembering names ------------------------------------

bool FaultInjectingFileSystem::injected(std::string_view name,
                                        std::string_view argument) {
  int error = plan_.strike(name, argument);
  if (error != 0)
    injectedError_ = error;
  return error != 0;
}

int FaultInjectingFileSystem::releasedAnyway(int released) {
  // A release that fails inside tells its own error; otherwise the failure
  // is the one planned.
  if (released != 0)
    return passed(released, true);
  return -1;
}

int FaultInjectingFileSystem::opened(int fd, std::string_view path) {
  if (fd >= 0)
    names_[fd] = std::string(path);
  return passed(fd);
}

std::size_t FaultInjectingFileSystem::transferred(std::size_t size) const {
  return plan_.shortTransfer() && size > 1 ? size / 2 : size;
}

std::string FaultInjectingFileSystem::nameOf(int fd) const {
  auto it = names_.find(fd);
  return it == names_.end() ? "fd" + std::to_string(fd) : it->second;
}

int FaultInjectingFileSystem::descriptorOf(int stream) const {
  auto it = streams_.find(stream);
  return it == streams_.end() ? -1 : it->second;
}

int FaultInjectingFileSystem::lastError() {
  return injectedError_ != 0 ? injectedError_ : inner_.lastError();
}

// --- Paths -------------------------------------------------------------------

bool FaultInjectingFileSystem::exists(std::string_view path) {
  if (injected("exists", path))
    return false;
  bool found = inner_.exists(path);
  return passed(found, !found);
}

int FaultInjectingFileSystem::openExclusiveUpdate(std::string_view path) {
  if (injected("openExclusiveUpdate", path))
    return -1;
  return opened(inner_.openExclusiveUpdate(path), path);
}

int FaultInjectingFileSystem::openSharedRead(std::string_view path) {
  if (injected("openSharedRead", path))
    return -1;
  return opened(inner_.openSharedRead(path), path);
}

int FaultInjectingFileSystem::openExclusiveOutput(std::string_view path) {
  if (injected("openExclusiveOutput", path))
    return -1;
  return opened(inner_.openExclusiveOutput(path), path);
}

int FaultInjectingFileSystem::openExclusiveHold(std::string_view path) {
  if (injected("openExclusiveHold", path))
    return -1;
  return opened(inner_.openExclusiveHold(path), path);
}

int FaultInjectingFileSystem::createReplacement(std::string_view path,
                                                int modelFd) {
  if (injected("createReplacement", path))
    return -1;
  return opened(inner_.createReplacement(path, modelFd), path);
}

int FaultInjectingFileSystem::commitReplacement(int fd) {
  bool failed = injected("commitReplacement", nameOf(fd));
  names_.erase(fd);
  // A commit that fails deletes the replacement and leaves the file at its
  // path as it was.
  if (failed)
    return releasedAnyway(inner_.discardReplacement(fd));
  return passed(inner_.commitReplacement(fd));
}

int FaultInjectingFileSystem::discardReplacement(int fd) {
  bool failed = injected("discardReplacement", nameOf(fd));
  names_.erase(fd);
  // As when the deletion fails: the descriptor goes, the file stays.
  if (failed)
    return releasedAnyway(inner_.close(fd));
  return passed(inner_.discardReplacement(fd));
}

int FaultInjectingFileSystem::placeMark(std::string_view path,
                                        std::string_view backupPath) {
  if (injected("placeMark", path))
    return -1;
  return passed(inner_.placeMark(path, backupPath));
}

int FaultInjectingFileSystem::findMark(std::string_view path,
                                       std::string_view backupPath) {
  if (injected("findMark", path))
    return -1;
  return passed(inner_.findMark(path, backupPath));
}

int FaultInjectingFileSystem::removeMark(std::string_view path) {
  if (injected("removeMark", path))
    return -1;
  return passed(inner_.removeMark(path));
}

int FaultInjectingFileSystem::createTemporary(std::string &name) {
  if (injected("createTemporary", inner_.currentDirectory())) {
    name = temporaryName(1); // the name it would have tried first
    return -1;
  }
  int fd = inner_.createTemporary(name);
  return opened(fd, name);
}

int FaultInjectingFileSystem::remove(std::string_view path) {
  if (injected("remove", path))
    return -1;
  return passed(inner_.remove(path));
}

bool FaultInjectingFileSystem::searchDirectory(
    std::string_view pattern, std::vector<DirectoryEntry> &entries) {
  entries.clear();
  if (injected("searchDirectory", pattern))
    return false;
  bool found = inner_.searchDirectory(pattern, entries);
  return passed(found, !found);
}

// --- Descriptors -------------------------------------------------------------

std::int64_t FaultInjectingFileSystem::fileLength(int fd) {
  if (injected("fileLength", nameOf(fd)))
    return -1;
  return passed(inner_.fileLength(fd));
}

std::int64_t FaultInjectingFileSystem::seek(int fd, std::int64_t offset) {
  if (injected("seek", nameOf(fd) + " " + std::to_string(offset)))
    return -1;
  return passed(inner_.seek(fd, offset));
}

long FaultInjectingFileSystem::read(int fd, void *buffer, std::size_t size) {
  if (injected("read", nameOf(fd) + " " + std::to_string(size)))
    return -1;
  return passed(inner_.read(fd, buffer, transferred(size)));
}

long FaultInjectingFileSystem::write(int fd, const void *buffer,
                                     std::size_t size) {
  if (injected("write", nameOf(fd) + " " + std::to_string(size)))
    return -1;
  return passed(inner_.write(fd, buffer, transferred(size)));
}

int FaultInjectingFileSystem::sync(int fd) {
  if (injected("sync", nameOf(fd)))
    return -1;
  return passed(inner_.sync(fd));
}

int FaultInjectingFileSystem::close(int fd) {
  bool failed = injected("close", nameOf(fd));
  names_.erase(fd);
  if (failed)
    return releasedAnyway(inner_.close(fd));
  return passed(inner_.close(fd));
}

// --- Streams -----------------------------------------------------------------

int FaultInjectingFileSystem::attachStream(int fd) {
  if (injected("attachStream", nameOf(fd)))
    return -1;
  int stream = inner_.attachStream(fd);
  if (stream >= 0)
    streams_[stream] = fd;
  return passed(stream);
}

long FaultInjectingFileSystem::readLine(int stream, char *buffer, int size) {
  if (injected("readLine", nameOf(descriptorOf(stream))))
    return -1;
  return passed(inner_.readLine(stream, buffer, size));
}

long FaultInjectingFileSystem::writeText(int stream, std::string_view text) {
  // A stream's text is written to its descriptor: the same operation.
  int fd = descriptorOf(stream);
  bool failed =
      fd < 0
          ? injected("writeText", std::to_string(text.size()))
          : injected("write", nameOf(fd) + " " + std::to_string(text.size()));
  if (failed)
    return -1;
  return passed(
      inner_.writeText(stream, text.substr(0, transferred(text.size()))));
}

int FaultInjectingFileSystem::closeStream(int stream) {
  int fd = descriptorOf(stream);
  bool failed = injected("closeStream", nameOf(fd));
  streams_.erase(stream);
  names_.erase(fd);
  if (failed)
    return releasedAnyway(inner_.closeStream(stream));
  return passed(inner_.closeStream(stream));
}

// --- Memory ------------------------------------------------------------------

std::unique_ptr<char[]> FaultInjectingFileSystem::allocate(std::size_t size) {
  if (injected("allocate", std::to_string(size)))
    return nullptr;
  std::unique_ptr<char[]> memory = inner_.allocate(size);
  bool failed = memory == nullptr;
  return passed(std::move(memory), failed);
}

} // namespace dizivav
