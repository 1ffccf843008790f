#include "platform/FileSystem.h"

#include "platform/DosName.h"

namespace dizivav {

namespace {

// Opens tried when the path leads to another file than the one read before:
// a name swapped back in a moment is met again.
constexpr int OPEN_ATTEMPTS = 3;

bool updates(OpenMode mode) {
  return mode == OpenMode::ExclusiveUpdate || mode == OpenMode::ExclusiveHold;
}

} // namespace

File FileSystem::open(std::string_view path, OpenMode mode) {
  auto key = fullDosPath(currentDirectory(), path);
  auto read = key ? filesRead_.find(*key) : filesRead_.end();
  bool mustBeRead = updates(mode) && read != filesRead_.end();
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    File file = openFile(path, mode);
    if (!file)
      return file;
    if (!mustBeRead || file.identity() == read->second) {
      if (key && mode == OpenMode::SharedRead)
        filesRead_[*key] = file.identity();
      return file;
    }
  }
  // Not the file that was read: perhaps again in a moment, like a busy one.
  fail(DOS_ACCESS_DENIED);
  return File();
}

int FileSystem::placeMark(std::string_view path, std::string_view backupPath,
                          MarkKind kind) {
  return placeMarkAt(toUpperDos(path), toUpperDos(backupPath), kind);
}

MarkFound FileSystem::findMark(std::string_view path,
                               std::string_view backupPath) {
  MarkFound found = findMarkAt(toUpperDos(path), toUpperDos(backupPath));
  // Its placer still holds it, as a holder holds a busy file.
  if (found == MarkFound::InProgress || found == MarkFound::RestoreInProgress)
    fail(DOS_ACCESS_DENIED);
  return found;
}

File FileSystem::createTemporary(std::string &name) {
  // Named before anything can fail, so that every message names it.
  name = temporaryName(1);
  std::set<std::string> taken;
  if (listNames(taken) != 0) // one scan for the whole search
    return File();
  File made;
  auto isTaken = [&](const std::string &n) { return taken.count(n) != 0; };
  auto create = [&](const std::string &candidate) {
    made = createExclusive(candidate);
    if (made)
      return TemporaryTry::Made;
    return lastError() == DOS_FILE_EXISTS ? TemporaryTry::NameTaken // since
                                          : TemporaryTry::Failed;
  };
  if (createFirstFreeTemporary(name, isTaken, create) ==
      TemporaryTry::NameTaken)
    fail(DOS_FILE_EXISTS);
  return made;
}

} // namespace dizivav
