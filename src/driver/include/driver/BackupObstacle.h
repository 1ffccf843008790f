#pragma once

#include "driver/LanguageNames.h"
#include "platform/Platform.h"

#include <optional>
#include <string>

namespace dizivav {

// What stands at the unfinished-run mark's name or at the backup's name and
// stops a run before it reads a line: the object, by its full path, and why
// in the run's words. Looked at as the run looks, never opened: only a
// plain file of one name at the mark's name is read, as the run reads it.
struct BackupObstacle {
  std::string where;
  std::string why;
};
std::optional<BackupObstacle> backupObstacle(Platform platform,
                                             const LanguageNames &names);
// What stands at the backup's name that the run's hold of it would refuse,
// which no wait clears (a directory, a FIFO or a device, a second name of
// the text file, whose identity is text, a file this user may not write):
// looked at, never opened.
std::optional<BackupObstacle> refusedAtBackup(FileSystem &files,
                                              const std::string &textFile,
                                              const FileIdentity &text);

} // namespace dizivav
