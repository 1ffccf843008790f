#include "platform/unix/UnixFileSystem.h"

#include "platform/DosName.h"
#include "platform/HiddenNames.h"
#include "platform/HostName.h"
#include "platform/InterruptCleanup.h"
#include "platform/InterruptedRun.h"
#include "platform/MessageOutput.h"
#include "platform/ReplacementName.h"
#include "platform/SearchFilter.h"
#include "platform/TextMode.h"
#include "platform/unix/ShareLock.h"
#include "platform/unix/UnixFile.h"
#include "platform/unix/UnixReplacement.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dizivav {

namespace {

// Opens name in its directory, never through a link in its place: a link
// there now was put there since the name was resolved (ELOOP).
int openAtRetry(int directoryFd, const std::string &name, int flags,
                mode_t mode = 0666) {
  int fd;
  do
    fd = ::openat(directoryFd, name.c_str(),
                  flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Resolutions tried when the name turns into a link between resolving and
// opening it, or leads to another file than the one read before.
constexpr int OPEN_ATTEMPTS = 3;

int flockRetry(int fd, int operation) {
  int result;
  do
    result = ::flock(fd, operation | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result;
}

bool ownerMayWrite(const struct stat &st) {
  return (st.st_mode & S_IWUSR) != 0;
}

// True while name in the directory is the file open on fd.
bool sameFile(int directoryFd, const std::string &name, int fd) {
  struct stat named, open;
  return ::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// Removes the replacement a run that ended before its commit left under
// name: a regular file that no run holds locked. Anything else there (a
// replacement still being written, a link, a directory) stays.
void clearLeftover(int directoryFd, const std::string &name) {
  int fd = openAtRetry(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return;
  struct stat st;
  // Locked, nobody else can clear it or make it anew before it goes.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(directoryFd, name, fd))
    ::unlinkat(directoryFd, name.c_str(), 0);
  ::close(fd);
}

} // namespace

UnixFileSystem::UnixFileSystem(DriveMap drives, Location current)
    : paths_(std::move(drives), std::move(current)) {}

UnixFileSystem::UnixFileSystem(Startup startup)
    : UnixFileSystem(std::move(startup.drives), std::move(startup.current)) {}

int UnixFileSystem::failErrno(int error, IoDirection direction) {
  return fail(dosErrorFromErrno(error, direction));
}

// --- Names ----------------------------------------------------------------

bool UnixFileSystem::exists(std::string_view path) {
  HostFile file;
  int error = paths_.resolveFile(path, file);
  if (!error && !file.exists)
    error = ENOENT;
  struct stat st;
  if (!error && ::fstatat(file.directory.fd(), file.name.c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) != 0)
    error = errno;
  if (error) {
    failErrno(error);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failErrno(ENOENT);
    return false;
  }
  return true;
}

std::string UnixFileSystem::currentDirectory() {
  return paths_.current().dosPath();
}

int UnixFileSystem::remove(std::string_view path) {
  // The name itself goes, never what a link there leads to.
  HostFile file;
  int error = paths_.locateEntry(path, file);
  if (error)
    return failErrno(error);
  if (!file.exists)
    return failErrno(ENOENT);
  int dir = file.directory.fd();
  struct stat st;
  if (::fstatat(dir, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return failErrno(errno);
  if (!S_ISREG(st.st_mode) || !ownerMayWrite(st))
    return failErrno(EACCES); // no file, or the DOS read-only attribute
  // DOS refuses to delete a file another process has open: so does a file
  // another open holds locked.
  int probe = openAtRetry(dir, file.name, O_RDONLY | O_NONBLOCK);
  if (probe >= 0) {
    // As does one that a DOS program holds under an emulator.
    int lockError = flockRetry(probe, LOCK_EX) != 0
                        ? errno
                        : ShareLock::heldByNobody(probe);
    if (lockError != 0) {
      ::close(probe);
      return failErrno(lockError);
    }
  }
  std::string host = file.path();
  int result;
  int unlinkError;
  {
    // Forgotten first: a signal must never unlink a name that another run
    // may have taken since.
    InterruptCleanup::Blocked blocked;
    bool temporary = InterruptCleanup::forgetTemporary(host);
    result = ::unlinkat(dir, file.name.c_str(), 0);
    unlinkError = errno;
    if (result != 0 && temporary)
      InterruptCleanup::rememberTemporary(host);
  }
  if (probe >= 0)
    ::close(probe);
  return result == 0 ? 0 : failErrno(unlinkError);
}

// --- Opening --------------------------------------------------------------

File UnixFileSystem::finishOpen(int fd, const OpenRequest &request) {
  int error = 0;
  if (flockRetry(fd, request.lock) != 0)
    error = errno; // EWOULDBLOCK: another open holds the file
  if (!error)      // or one under a DOS emulator
    error = request.lock == LOCK_EX ? ShareLock::denyAll(fd)
                                    : ShareLock::denyNone(fd);
  if (!error && request.truncate && ::ftruncate(fd, 0) != 0)
    error = errno;
  if (error) {
    ::close(fd);
    failErrno(error);
    return File();
  }
  return File(std::make_unique<UnixFile>(errorSlot(), fd), request.access,
              request.mode);
}

File UnixFileSystem::openPath(std::string_view path,
                              const OpenRequest &request) {
  bool create = (request.flags & O_CREAT) != 0;
  bool writes = (request.flags & O_ACCMODE) != O_RDONLY;
  HostFile file;
  int fd = -1;
  struct stat st;
  int error = 0;
  for (int attempt = 0; fd < 0 && attempt < OPEN_ATTEMPTS; ++attempt) {
    error = paths_.resolveFile(path, file);
    if (error)
      return failErrno(error), File();
    if (!file.exists && !create)
      return failErrno(ENOENT), File();
    // O_NONBLOCK: a FIFO must not hang the open; it is refused below.
    fd =
        openAtRetry(file.directory.fd(), file.name, request.flags | O_NONBLOCK);
    if (fd < 0 && errno != ELOOP)
      return failErrno(errno), File();
    // A name that keeps changing under the open is refused like a busy file,
    // so that a countdown waits for it to settle.
    error = fd < 0 ? EBUSY : ::fstat(fd, &st) != 0 ? errno : 0;
  }
  if (fd < 0)
    return failErrno(error), File();
  if (!error && !S_ISREG(st.st_mode))
    error = EACCES;
  else if (!error && writes && file.exists && !ownerMayWrite(st))
    error = EACCES; // read-only, also for root
  if (!error && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error) {
    ::close(fd);
    return failErrno(error), File();
  }
  return finishOpen(fd, request);
}

File UnixFileSystem::openFile(std::string_view path, OpenMode mode) {
  switch (mode) {
  case OpenMode::ExclusiveUpdate:
    return openPath(path, {O_RDWR, LOCK_EX, FileMode::Binary, false,
                           FileAccess::ReadWrite});
  case OpenMode::SharedRead:
    return openPath(
        path, {O_RDONLY, LOCK_SH, FileMode::Text, false, FileAccess::Read});
  case OpenMode::ExclusiveOutput:
    // Created without O_TRUNC: emptied only once the lock is held.
    return openPath(path, {O_WRONLY | O_CREAT, LOCK_EX, FileMode::Text, true,
                           FileAccess::Write});
  case OpenMode::ExclusiveHold:
    break;
  }
  return openHold(path);
}

namespace {

// The upper-case forms of every name in the directory, whatever it is.
int takenNames(int directoryFd, std::set<std::string> &names) {
  std::unique_ptr<DIR, int (*)(DIR *)> dir(openDirectoryForReading(directoryFd),
                                           ::closedir);
  if (!dir)
    return errno;
  int error = 0;
  while (dirent *entry = readDirectoryEntry(dir.get(), error))
    names.insert(toUpperDos(entry->d_name));
  return error;
}

// Link errors that make a directory entry no file of the search, as a
// dangling link is none.
bool endsLinkSilently(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP ||
         error == EISDIR || error == ENAMETOOLONG || error == EACCES;
}

} // namespace

File UnixFileSystem::openHold(std::string_view path) {
  // A link at the name is replaced, never held or written through: there is
  // no file of its own to hold.
  HostFile entry;
  int error = paths_.locateEntry(path, entry);
  if (error)
    return failErrno(error), File();
  struct stat st;
  if (entry.exists &&
      ::fstatat(entry.directory.fd(), entry.name.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    return failErrno(ENOENT), File();
  return openPath(
      path, {O_WRONLY, LOCK_EX, FileMode::Binary, false, FileAccess::Write});
}

Replacement UnixFileSystem::createReplacement(std::string_view path,
                                              File &model) {
  // The name itself, not what a link there leads to: the link is replaced.
  HostFile file;
  int error = paths_.locateEntry(path, file);
  if (error)
    return failErrno(error), Replacement();
  auto *modelFile = dynamic_cast<UnixFile *>(model.underlying());
  if (!modelFile)
    return failErrno(EBADF), Replacement();
  struct stat modelStat;
  if (::fstat(modelFile->fd(), &modelStat) != 0)
    return failErrno(errno), Replacement();
  // The copy of a private file must not be readable by more people.
  mode_t bits = modelStat.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  int dir = file.directory.fd();
  error = 0;
  std::unique_ptr<UnixReplacement> made;
  auto make = [&](const std::string &suffix, int &madeFd) {
    std::string name = besideName(file.name, suffix);
    InterruptCleanup::Blocked blocked;
    int fd = openAtRetry(dir, name, O_WRONLY | O_CREAT | O_EXCL, bits);
    if (fd < 0) {
      error = errno;
      return error == EEXIST ? ReplacementAttempt::Taken
                             : ReplacementAttempt::Failed;
    }
    // Locked for as long as it is written, so that another run's clearing
    // of leftovers spares it; one that cleared it before the lock was taken
    // leaves the name to another file, or to none.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameFile(dir, name, fd)) {
      ::close(fd);
      return ReplacementAttempt::Taken;
    }
    // The umask may have taken bits away; the copy gets the model's own.
    if (::fchmod(fd, bits) != 0) {
      error = errno;
      ::unlinkat(dir, name.c_str(), 0);
      ::close(fd);
      return ReplacementAttempt::Failed;
    }
    std::string host = file.directory.pathOf(name);
    InterruptCleanup::rememberTemporary(host);
    made = std::make_unique<UnixReplacement>(
        errorSlot(), fd, std::move(file.directory), name, file.name, host);
    madeFd = fd;
    return ReplacementAttempt::Made;
  };
  auto clear = [&](const std::string &suffix) {
    clearLeftover(dir, besideName(file.name, suffix));
  };
  bool allTaken = false;
  if (makeReplacement(clear, make, allTaken) < 0)
    return failErrno(allTaken ? EEXIST : error), Replacement();
  return Replacement(std::move(made));
}

int UnixFileSystem::locateMark(std::string_view path, HostFile &mark) {
  // Beside the name: what a link there leads to is no business of the mark.
  int error = paths_.locateEntry(path, mark);
  if (!error)
    mark.name = markName(mark.name);
  return error;
}

int UnixFileSystem::placeMark(std::string_view path,
                              std::string_view backupPath) {
  HostFile mark;
  int error = locateMark(path, mark);
  if (error)
    return failErrno(error);
  // Says, to whoever finds it, what it keeps.
  std::string line = unfinishedRunMarkLine(backupPath, path);
  int fd = openAtRetry(mark.directory.fd(), mark.name,
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return failErrno(errno, IoDirection::Write);
  UnixFile file(errorSlot(), fd);
  bool written =
      file.writeAt(0, line.data(), line.size()) >= 0 && file.sync() == 0;
  if (file.close() != 0 || !written)
    return -1;
  error = syncDirectory(mark.directory.fd());
  if (error)
    return failErrno(error, IoDirection::Write);
  InterruptCleanup::recordsChanging(backupPath, path);
  return 0;
}

int UnixFileSystem::findMark(std::string_view path) {
  HostFile mark;
  int error = locateMark(path, mark);
  if (error)
    return failErrno(error);
  struct stat st;
  if (::fstatat(mark.directory.fd(), mark.name.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) == 0)
    return 1;
  return errno == ENOENT ? 0 : failErrno(errno);
}

int UnixFileSystem::removeMark(std::string_view path) {
  HostFile mark;
  int error = locateMark(path, mark);
  if (error)
    return failErrno(error);
  if (::unlinkat(mark.directory.fd(), mark.name.c_str(), 0) != 0 &&
      errno != ENOENT)
    return failErrno(errno, IoDirection::Write);
  InterruptCleanup::recordsSettled();
  error = syncDirectory(mark.directory.fd());
  return error ? failErrno(error, IoDirection::Write) : 0;
}

int UnixFileSystem::listNames(std::set<std::string> &names) {
  HostDirectory dir;
  int error = paths_.resolveDirectory("", dir);
  if (!error)
    error = takenNames(dir.fd(), names);
  return error ? failErrno(error, IoDirection::Read) : 0;
}

File UnixFileSystem::createExclusive(std::string_view name) {
  HostDirectory dir;
  if (int error = paths_.resolveDirectory("", dir))
    return failErrno(error), File();
  std::string candidate(name);
  // A signal between making the file and remembering it would leave it.
  InterruptCleanup::Blocked blocked;
  int fd = openAtRetry(dir.fd(), candidate, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) // EEXIST: the name is taken
    return failErrno(errno), File();
  int lockError = flockRetry(fd, LOCK_EX) != 0 ? errno : ShareLock::denyAll(fd);
  if (lockError != 0) { // someone opened it meanwhile
    ::unlinkat(dir.fd(), candidate.c_str(), 0);
    ::close(fd);
    return failErrno(lockError), File();
  }
  InterruptCleanup::rememberTemporary(dir.pathOf(candidate));
  return File(std::make_unique<UnixFile>(errorSlot(), fd), FileAccess::Write,
              FileMode::Text);
}

// --- Directories -------------------------------------------------------

bool UnixFileSystem::searchDirectory(std::string_view pattern,
                                     std::vector<DirectoryEntry> &entries) {
  entries.clear();
  auto [directory, wildcard] = splitSearchPattern(pattern);

  HostDirectory hostDir;
  int error = paths_.resolveDirectory(directory, hostDir);
  DIR *dir = error ? nullptr : openDirectoryForReading(hostDir.fd());
  if (!error && !dir)
    error = errno;
  if (error) {
    failErrno(error);
    return false;
  }
  SearchFilter filter(wildcard);
  while (dirent *entry = readDirectoryEntry(dir, error)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue; // hidden, and the . and .. entries
    // The directory's own type answer saves a stat for every entry.
    unsigned char type = entry->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) !=
          0) {
        if (errno == ENOENT)
          continue; // gone since it was listed
        error = errno;
        break;
      }
      type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : 0;
    }
    bool outside = false;
    if (type == DT_LNK) {
      // A link counts as what it leads to, if that is inside the drive.
      HostFile target;
      int linkError = paths_.followEntry(hostDir, name, target);
      outside = linkError == OUTSIDE_DRIVE;
      if (!outside && linkError && !endsLinkSilently(linkError)) {
        error = linkError;
        break;
      }
      if (!outside && (linkError || !target.exists ||
                       ::fstatat(target.directory.fd(), target.name.c_str(),
                                 &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                       !S_ISREG(st.st_mode)))
        continue;
    } else if (type != DT_REG) {
      continue;
    }
    filter.offer(
        dosFromHostName(name).value_or(""), [&] { return name; }, outside);
  }
  ::closedir(dir);
  if (error) // a failed read is no end of the directory
    return failErrno(error, IoDirection::Read) == 0;
  entries = filter.listed();
  return !entries.empty() || failErrno(ENOENT) == 0;
}

} // namespace dizivav
