#pragma once

#include "platform/EndOfRun.h"
#include "platform/File.h"

#include <string>

namespace dizivav {

class FileSystem;

// A temporary file of the run, open for writing: deleted by remove(), by
// the end of a run it is enrolled with, or on destruction, so that it never
// outlives the run that made it.
class TemporaryFile : public EndOfRun::Duty {
public:
  TemporaryFile() = default;
  TemporaryFile(FileSystem &files, File file, std::string name)
      : files_(&files), file_(std::move(file)), name_(std::move(name)) {}
  TemporaryFile(TemporaryFile &&other) noexcept;
  TemporaryFile &operator=(TemporaryFile &&other) noexcept;
  ~TemporaryFile() override { remove(); }

  explicit operator bool() const { return files_ != nullptr; }
  File &file() { return file_; }
  const std::string &name() const { return name_; }

  // Closes and deletes it, once more when the first try fails, so that a
  // passing fault is ridden out: 0, or -1 when it stays (it is no longer
  // this object's then either).
  int remove();
  // Deletes it: itself, when it cannot be.
  std::optional<Leftover> atEnd() override;

private:
  FileSystem *files_ = nullptr; // null once removed
  File file_;
  std::string name_;
};

} // namespace dizivav
