#include "platform/TemporaryFile.h"

#include "platform/Console.h"
#include "platform/FileSystem.h"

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
  FileSystem *files = std::exchange(files_, nullptr);
  if (!files)
    return 0;
  if (file_)
    file_.close();
  return files->remove(name_) == 0 || files->remove(name_) == 0 ? 0 : -1;
}

void TemporaryFile::atEnd(Console &console) {
  if (remove() != 0) {
    console.write("\r\nError encountered deleting ");
    console.writeData(name_);
  }
}

} // namespace dizivav
