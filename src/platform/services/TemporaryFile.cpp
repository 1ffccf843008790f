/*
 * Ties a temporary file to its name and its place in the end-of-run list, and deletes it on
 * remove(), on being assigned over or at the end of the run.
 */
#include "platform/TemporaryFile.h"

#include "platform/FileSystem.h"

#include <utility>

namespace dizivav {

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : EndOfRun::Duty(std::move(other)),
      files_(std::exchange(other.files_, nullptr)),
      file_(std::move(other.file_)), name_(std::move(other.name_)) {}

TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept {
  if (this != &other) {
    remove();
    EndOfRun::Duty::operator=(std::move(other));
    files_ = std::exchange(other.files_, nullptr);
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
  }
  return *this;
}

int TemporaryFile::remove() {
  leave();
  // Cleared first, so that a second call, or one on a moved-from object, returns 0.
  FileSystem *files = std::exchange(files_, nullptr);
  if (!files)
    return 0;
  if (file_)
    file_.close();
  // A refused removal is tried once more before it counts as failed.
  return files->remove(name_) == 0 || files->remove(name_) == 0 ? 0 : -1;
}

std::optional<Leftover> TemporaryFile::atEnd() {
  if (remove() != 0)
    return Leftover{Leftover::Kind::Temporary, name_};
  return std::nullopt;
}

} // namespace dizivav
