#pragma once

#include "platform/FileSystem.h"
#include "platform/faults/FailurePlan.h"

#include <string>
#include <string_view>

namespace dizivav {

// Any file system with a failure plan in front of it: each operation, of
// the file system and of the Files it opens, is counted and logged by the
// plan; the one planned fails with the plan's DOS error (or moves half its
// bytes) and every other one reaches the file system inside unchanged. An
// injected failure leaves what the operation's own failure would leave: a
// failed close or discard still lets go of the file, a failed commit
// deletes the replacement, a failed discard leaves the replacement's file
// behind.
class FaultInjectingFileSystem final : public FileSystem {
public:
  FaultInjectingFileSystem(FileSystem &inner, FailurePlan &plan)
      : inner_(inner), plan_(plan) {}

  bool exists(std::string_view path) override;
  Replacement createReplacement(std::string_view path, File &model) override;
  void noteChanges(std::string_view note) override;
  int removeMark(std::string_view path) override;
  int listNames(std::set<std::string> &names) override;
  File createExclusive(std::string_view name) override;
  int remove(std::string_view path) override;
  int lookAt(std::string_view path, ObjectAt &found) override;
  std::string currentDirectory() override { return inner_.currentDirectory(); }
  std::optional<DriveGuess> driveGuess() const override {
    return inner_.driveGuess();
  }
  bool searchDirectory(std::string_view pattern,
                       std::vector<DirectoryEntry> &entries) override;
  // The error planned, or else the one of the file system inside.
  int lastError() const override {
    int planned = FileSystem::lastError();
    return planned != 0 ? planned : inner_.lastError();
  }

protected:
  File openFile(std::string_view path, OpenMode mode) override;
  int placeMarkAt(std::string_view path, std::string_view backupPath,
                  MarkKind kind) override;
  MarkFound findMarkAt(std::string_view path,
                       std::string_view backupPath) override;

private:
  class Io;
  class ReplacingIo;
  friend class Io;
  friend class ReplacingIo;

  // Counts one operation: true when the plan fails it, its error then the
  // last one.
  bool injected(std::string_view name, std::string_view argument);
  // What reached the file system inside: a failure there makes its error
  // the last one.
  template <typename T> T passed(T result, bool failed) {
    if (failed)
      fail(0); // the error inside stands
    return result;
  }
  template <typename T> T passed(T result) {
    return passed(result, result < 0);
  }
  // The bytes a short transfer moves: half, at least one, since 0 means the
  // end of the data.
  std::size_t transferred(std::size_t size) const;
  // An open that succeeded, wrapped so that its operations count.
  File wrapped(File file, std::string_view name);

  FileSystem &inner_;
  FailurePlan &plan_;
};

} // namespace dizivav
