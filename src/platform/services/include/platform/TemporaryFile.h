#pragma once

#include "platform/DosName.h"
#include "platform/EndOfRun.h"
#include "platform/File.h"

#include <string>

namespace dizivav {

// What a try at making a temporary file gives when its name is taken.
inline constexpr int NAME_TAKEN = -2;

// Makes the first free temporary file, from "TMP1.$$$" on. Names that
// taken(name) knows of are passed over without a try; create(name) makes
// the file exclusively: its descriptor, -1 when that fails, or NAME_TAKEN
// when the name was taken since. name holds the name tried last, for the
// messages. The descriptor, -1, or NAME_TAKEN when every name is taken.
template <typename Taken, typename Create>
int createFirstFreeTemporary(std::string &name, Taken &&taken,
                             Create &&create) {
  for (int n = 1; n <= LAST_TEMPORARY_NUMBER; ++n) {
    name = temporaryName(n);
    if (taken(name))
      continue;
    int fd = create(name);
    if (fd != NAME_TAKEN)
      return fd;
  }
  return NAME_TAKEN;
}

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
  // Says when it cannot be deleted.
  void atEnd(Console &console) override;

private:
  FileSystem *files_ = nullptr; // null once removed
  File file_;
  std::string name_;
};

} // namespace dizivav
