#include "driver/BackupObstacle.h"

#include "driver/Passes.h"
#include "platform/DosError.h"
#include "platform/HiddenNames.h"

#include <string>

namespace dizivav {

namespace {

std::string fullPath(FileSystem &files, const std::string &name) {
  std::string directory = files.currentDirectory();
  if (!directory.ends_with('\\'))
    directory += '\\';
  return directory + name;
}

// What stands at the backup's name that the run's hold of it refuses:
// empty for what it replaces (nothing, a file it may write, a link, whose
// target it never touches).
std::string refusedObject(const ObjectAt &object, const FileIdentity &text,
                          const std::string &textFile) {
  switch (object.kind) {
  case ObjectKind::Directory:
    return "a directory";
  case ObjectKind::Device:
    return "a FIFO or a device";
  case ObjectKind::File:
    if (object.identity == text)
      return "a second name of " + textFile + " itself";
    if (!object.writable)
      return "a file this user may not write (read-only, or another's)";
    return {};
  default:
    return {};
  }
}

} // namespace

std::optional<BackupObstacle> backupObstacle(Platform platform,
                                             const LanguageNames &names) {
  FileSystem &files = platform.files;
  const std::string &textFile = names.textFile;
  std::string backupName = backupNameOf(textFile);
  // The run's own look at the mark, and what it then does with the backup.
  MarkFound mark = files.findMark(textFile, backupName);
  if (mark == MarkFound::Unknown)
    return BackupObstacle{
        fullPath(files, markName(textFile)),
        "Error encountered looking for the unfinished-run mark of " + textFile +
            " (" + std::string(errorDescription(files.lastError())) + ")"};
  if (mark != MarkFound::None) {
    if (files.exists(backupName))
      return std::nullopt; // kept, never opened for writing
    if (files.lastError() != DOS_FILE_NOT_FOUND)
      return BackupObstacle{
          fullPath(files, backupName),
          "Error encountered looking for " + backupName + " (" +
              std::string(errorDescription(files.lastError())) + ")"};
  }
  FileIdentity text;
  if (File file = files.openSharedRead(textFile))
    text = file.identity();
  return refusedAtBackup(files, textFile, text);
}

std::optional<BackupObstacle> refusedAtBackup(FileSystem &files,
                                              const std::string &textFile,
                                              const FileIdentity &text) {
  std::string backupName = backupNameOf(textFile);
  ObjectAt backup;
  if (files.lookAt(backupName, backup) != 0)
    return std::nullopt; // not told without opening it: left to the run
  std::string what = refusedObject(backup, text, textFile);
  if (what.empty())
    return std::nullopt;
  return BackupObstacle{fullPath(files, backupName),
                        what + " stands where the backup of " + textFile +
                            " goes"};
}

} // namespace dizivav
