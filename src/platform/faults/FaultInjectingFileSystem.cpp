#include "platform/faults/FaultInjectingFileSystem.h"

#include <utility>

namespace dizivav {

// --- Counting and failing ----------------------------------------------------

bool FaultInjectingFileSystem::injected(std::string_view name,
                                        std::string_view argument) {
  int error = plan_.strike(name, argument);
  if (error != 0)
    fail(error);
  return error != 0;
}

std::size_t FaultInjectingFileSystem::transferred(std::size_t size) const {
  return plan_.shortTransfer() && size > 1 ? size / 2 : size;
}

// --- Files -------------------------------------------------------------------

// A File of the file system inside, its operations counted under the path
// it opened.
class FaultInjectingFileSystem::Io : public ReplacementIo {
public:
  Io(FaultInjectingFileSystem &fs, std::unique_ptr<FileIo> inner,
     std::string name)
      : ReplacementIo(fs.errorSlot()), fs_(fs), inner_(std::move(inner)),
        name_(std::move(name)) {}
  ~Io() override { Io::close(); }

  long readAt(std::int64_t offset, char *bytes, std::size_t size) override {
    if (fs_.injected("read", name_ + " " + std::to_string(size)))
      return -1;
    return fs_.passed(inner_->readAt(offset, bytes, fs_.transferred(size)));
  }
  long writeAt(std::int64_t offset, const char *bytes,
               std::size_t size) override {
    if (fs_.injected("write", name_ + " " + std::to_string(size)))
      return -1;
    return fs_.passed(inner_->writeAt(offset, bytes, fs_.transferred(size)));
  }
  std::int64_t length() override {
    if (fs_.injected("fileLength", name_))
      return -1;
    return fs_.passed(inner_->length());
  }
  int sync() override {
    if (fs_.injected("sync", name_))
      return -1;
    return fs_.passed(inner_->sync());
  }
  int close() override {
    if (closed_)
      return 0;
    closed_ = true;
    bool failed = fs_.injected("close", name_);
    int released = inner_->close();
    // A release that fails inside tells its own error; otherwise the
    // failure is the one planned.
    if (released != 0)
      return fs_.passed(released, true);
    return failed ? -1 : 0;
  }
  FileIdentity identity() override { return inner_->identity(); }
  FileIo &underlying() override { return inner_->underlying(); }
  int seekTo(std::int64_t offset) override {
    if (fs_.injected("seek", name_ + " " + std::to_string(offset)))
      return -1;
    return fs_.passed(inner_->seekTo(offset));
  }
  int commit() override {
    closed_ = true;
    auto &replacement = static_cast<ReplacementIo &>(*inner_);
    // A commit that fails deletes the replacement and leaves the file at
    // its path as it was.
    if (fs_.injected("commitReplacement", name_)) {
      int released = replacement.discard();
      return released != 0 ? fs_.passed(released, true) : -1;
    }
    return fs_.passed(replacement.commit());
  }
  int discard() override {
    closed_ = true;
    auto &replacement = static_cast<ReplacementIo &>(*inner_);
    // As when the deletion fails: the file goes, its name stays.
    if (fs_.injected("discardReplacement", name_)) {
      int released = inner_->close();
      return released != 0 ? fs_.passed(released, true) : -1;
    }
    return fs_.passed(replacement.discard());
  }

private:
  FaultInjectingFileSystem &fs_;
  std::unique_ptr<FileIo> inner_;
  std::string name_;
  bool closed_ = false;
};

File FaultInjectingFileSystem::wrapped(File file, std::string_view name) {
  if (!file)
    return passed(std::move(file), true);
  FileAccess access = file.access();
  FileMode mode = file.mode();
  return File(std::make_unique<Io>(*this, file.release(), std::string(name)),
              access, mode);
}

// --- Paths -------------------------------------------------------------------

bool FaultInjectingFileSystem::exists(std::string_view path) {
  if (injected("exists", path))
    return false;
  bool found = inner_.exists(path);
  return passed(found, !found);
}

int FaultInjectingFileSystem::lookAt(std::string_view path, ObjectAt &found) {
  if (injected("lookAt", path))
    return -1;
  return passed(inner_.lookAt(path, found));
}

File FaultInjectingFileSystem::openFile(std::string_view path, OpenMode mode) {
  static constexpr const char *NAMES[] = {
      "openExclusiveUpdate", "openSharedRead", "openExclusiveOutput",
      "openExclusiveHold"};
  if (injected(NAMES[static_cast<int>(mode)], path))
    return File();
  return wrapped(inner_.open(path, mode), path);
}

Replacement FaultInjectingFileSystem::createReplacement(std::string_view path,
                                                        File &model) {
  if (injected("createReplacement", path))
    return Replacement();
  Replacement made = inner_.createReplacement(path, model);
  if (!made)
    return passed(std::move(made), true);
  return Replacement(std::make_unique<Io>(*this, made.releaseReplacement(),
                                          std::string(path)));
}

void FaultInjectingFileSystem::noteChanges(std::string_view note) {
  inner_.noteChanges(note);
}

int FaultInjectingFileSystem::placeMarkAt(std::string_view path,
                                          std::string_view backupPath,
                                          MarkKind kind) {
  if (injected("placeMark", path))
    return -1;
  return passed(inner_.placeMark(path, backupPath, kind));
}

MarkFound FaultInjectingFileSystem::findMarkAt(std::string_view path,
                                               std::string_view backupPath) {
  if (injected("findMark", path))
    return MarkFound::Unknown;
  MarkFound found = inner_.findMark(path, backupPath);
  return passed(found, found == MarkFound::Unknown);
}

int FaultInjectingFileSystem::removeMark(std::string_view path) {
  if (injected("removeMark", path))
    return -1;
  return passed(inner_.removeMark(path));
}

int FaultInjectingFileSystem::listNames(std::set<std::string> &names) {
  if (injected("listNames", inner_.currentDirectory()))
    return -1;
  return passed(inner_.listNames(names));
}

File FaultInjectingFileSystem::createExclusive(std::string_view name) {
  if (injected("createExclusive", name))
    return File();
  return wrapped(inner_.createExclusive(name), name);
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

} // namespace dizivav
