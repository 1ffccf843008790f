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
#include "platform/unix/ByteLockPeer.h"
#include "platform/unix/DosemuShare.h"
#include "platform/unix/UnixFile.h"
#include "platform/unix/UnixReplacement.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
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

// A DOS open's access for an open's flags.
SharePeer::Access dosAccess(int flags) {
  switch (flags & O_ACCMODE) {
  case O_RDONLY:
    return SharePeer::Access::Read;
  case O_WRONLY:
    return SharePeer::Access::Write;
  default:
    return SharePeer::Access::ReadWrite;
  }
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

// Takes the exclusive lock of a mark found ended. A run or a check reading
// the mark holds it shared for a moment, so a refusal is tried again a
// little while; one that lasts is a placer still going. False then; where
// the file system keeps no locks, the mark is held as createMark holds it.
bool takeOverHold(int fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (flockRetry(fd, LOCK_EX) == 0 || errno != EWOULDBLOCK)
      return true;
    timespec pause{0, 1000000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return false;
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

// The errno this backend gives for something at one of the tool's own
// names (a mark, a replacement) that the tool did not make there: a link, a
// directory, a FIFO, another file's second name. It is named and refused,
// never written through.
constexpr int NOT_THE_TOOLS = EBADMSG;

// Whether a file open on fd is one the tool makes at its own names: a
// regular file with no other name.
bool isOwnMaking(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Removes the replacement a run that ended before its commit left under
// name: a regular file of one name that no run holds locked. 0 when the
// name is free now; EWOULDBLOCK while a run still writes one there;
// NOT_THE_TOOLS for anything else, which stays.
int clearLeftover(int directoryFd, const std::string &name) {
  int fd = openAtRetry(directoryFd, name, O_RDONLY | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? 0 : errno == ELOOP ? NOT_THE_TOOLS : errno;
  int error = 0;
  // Locked, nobody else can clear it or make it anew before it goes.
  if (!isOwnMaking(fd))
    error = NOT_THE_TOOLS;
  else if (flockRetry(fd, LOCK_EX) != 0)
    error = errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
  else if (sameFile(directoryFd, name, fd) &&
           ::unlinkat(directoryFd, name.c_str(), 0) != 0 && errno != ENOENT)
    error = errno;
  ::close(fd);
  return error;
}

// Gives a replacement the model's owner and group where this process may
// (as root), and never a wider mode: group bits only for the model's own
// group, and the owner's write bit always, so that a read-only text file's
// backup never keeps the next run out. A file system that cannot hold
// owners or bits (FAT, some user-space ones) is no reason to stop.
int takeOwnerAndMode(int fd, const struct stat &model) {
  struct stat made;
  if (::fstat(fd, &made) != 0)
    return errno;
  if ((made.st_uid != model.st_uid || made.st_gid != model.st_gid) &&
      ::fchown(fd, model.st_uid, model.st_gid) != 0)
    ::fchown(fd, static_cast<uid_t>(-1), model.st_gid); // the group alone
  if (::fstat(fd, &made) != 0)
    return errno;
  mode_t bits = (model.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | S_IWUSR;
  if (made.st_gid != model.st_gid)
    bits &= ~S_IRWXG;
  if (::fchmod(fd, bits) != 0 && errno != ENOSYS && errno != EOPNOTSUPP &&
      errno != EPERM)
    return errno;
  return 0;
}

// The one line of a mark, the same however its names were spelled.
// Makes the unfinished-run mark new under name, never through what is
// there, and holds it locked while this run lives, so that another run
// tells a run in progress from one that ended. 0 or an errno value.
int createMark(int directoryFd, const std::string &name, std::string_view line,
               FileDescriptor &held) {
  FileDescriptor fd(openAtRetry(
      directoryFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, 0644));
  if (!fd)
    return errno;
  // Where the file system keeps no locks, the mark still keeps the backup.
  flockRetry(fd.get(), LOCK_EX);
  int error = 0;
  if (!writeAll(fd.get(), line.data(), line.size()))
    error = errno;
  while (!error && ::fsync(fd.get()) != 0)
    if (errno != EINTR)
      error = errno;
  if (error) {
    ::unlinkat(directoryFd, name.c_str(), 0);
    return error;
  }
  held = std::move(fd);
  return 0;
}

// What is at a mark's name: MarkFound::None, or a mark believed only as the
// tool makes one (a regular file of one name holding the line that names
// the backup, or nothing yet: a run killed between making it and writing
// its line, before any record changed), of a run that ended or of one still
// in progress. Open on fd when found; empty tells the mark without its
// line. An errno value when none can be told, NOT_THE_TOOLS for anything
// else there, which is never opened when its kind shows that (a link, a
// FIFO, a device, a file of more than one name).
int examineMark(int directoryFd, const std::string &name,
                std::string_view backupPath, std::string_view textPath,
                MarkFound &found, FileDescriptor &fd, bool &empty) {
  found = MarkFound::None;
  empty = false;
  struct stat named;
  if (::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(named.st_mode) || named.st_nlink != 1)
    return NOT_THE_TOOLS;
  fd.reset(openAtRetry(directoryFd, name, O_RDONLY | O_NONBLOCK));
  if (!fd)
    return errno == ENOENT ? 0 : errno == ELOOP ? NOT_THE_TOOLS : errno;
  // Swapped since it was looked at: not what was judged.
  if (!isOwnMaking(fd.get()) || !sameFile(directoryFd, name, fd.get()))
    return NOT_THE_TOOLS;
  std::string content(longestMarkLine(backupPath, textPath) + 1, '\0');
  ssize_t n = ::pread(fd.get(), content.data(), content.size(), 0);
  if (n < 0)
    return errno;
  empty = n == 0;
  std::optional<MarkKind> kind =
      markKindOf(std::string_view(content.data(), static_cast<std::size_t>(n)),
                 backupPath, textPath);
  if (!kind)
    return NOT_THE_TOOLS;
  // Read before its lock is tried: a placer still going is told by kind.
  bool restore = kind == MarkKind::Restore;
  if (flockRetry(fd.get(), LOCK_SH) != 0 && errno == EWOULDBLOCK)
    found = restore ? MarkFound::RestoreInProgress : MarkFound::InProgress;
  else
    found = restore ? MarkFound::RestoreEnded : MarkFound::Ended;
  return 0;
}

// Gives a mark that a killed run left empty its line, so that it says what
// it keeps: written through a second open of the same file, never through
// what may have taken its name.
int completeEmptyMark(int directoryFd, const std::string &name,
                      std::string_view line, int heldFd) {
  FileDescriptor fd(openAtRetry(directoryFd, name, O_WRONLY | O_NONBLOCK));
  if (!fd)
    return errno;
  struct stat held, opened;
  if (::fstat(heldFd, &held) != 0 || ::fstat(fd.get(), &opened) != 0)
    return errno;
  if (held.st_dev != opened.st_dev || held.st_ino != opened.st_ino)
    return NOT_THE_TOOLS;
  if (!writeAll(fd.get(), line.data(), line.size()))
    return errno;
  while (::fsync(fd.get()) != 0)
    if (errno != EINTR)
      return errno;
  return 0;
}

} // namespace

namespace {

std::optional<DriveGuess> guessOf(const DriveMap &drives,
                                  const Location &current) {
  for (const Drive &drive : drives)
    if (drive.letter == current.letter && drive.guessed)
      return DriveGuess{drive.letter, drive.root, driveVariable(drive.letter)};
  return std::nullopt;
}

} // namespace

UnixFileSystem::SharePeers UnixFileSystem::emulatorPeers() {
  SharePeers peers;
  peers.push_back(std::make_unique<ByteLockPeer>()); // DOSBox-X
  peers.push_back(std::make_unique<DosemuShare>());
  return peers;
}

UnixFileSystem::UnixFileSystem(DriveMap drives, Location current,
                               SharePeers peers)
    : guess_(guessOf(drives, current)),
      paths_(std::move(drives), std::move(current)), peers_(std::move(peers)) {
  // What a peer meets during the run reaches the operator as the notices
  // found before it do.
  for (const auto &peer : peers_)
    peer->sayThrough([this](const std::string &line) { addNotice(line); });
}

UnixFileSystem::UnixFileSystem(Startup startup, SharePeers peers)
    : UnixFileSystem(std::move(startup.drives), std::move(startup.current),
                     std::move(peers)) {}

int UnixFileSystem::joinPeers(int fd, const std::string &hostPath, int flags,
                              bool exclusive, SharePeer::Holds &holds) {
  for (const auto &peer : peers_) {
    int error = peer->open(fd, hostPath, dosAccess(flags),
                           exclusive ? SharePeer::Share::DenyAll
                                     : SharePeer::Share::DenyNone,
                           holds);
    if (error) {
      holds.clear();
      return error;
    }
  }
  return 0;
}

int UnixFileSystem::failErrno(int error, IoDirection direction) {
  return fail(dosErrorFromErrno(error, direction));
}

int UnixFileSystem::failCreating(int error) {
  // A new name refused by the directory's permissions: no other process's
  // hold, so no wait can clear it.
  if (error == EACCES || error == EPERM)
    return fail(DOS_CANNOT_MAKE);
  return failErrno(error);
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

int UnixFileSystem::lookAt(std::string_view path, ObjectAt &found) {
  found = {};
  HostFile entry;
  int error = paths_.locateEntry(path, entry);
  if (error)
    return failErrno(error);
  struct stat st;
  if (::fstatat(entry.directory.fd(), entry.name.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : failErrno(errno);
  found.kind = S_ISREG(st.st_mode)   ? ObjectKind::File
               : S_ISLNK(st.st_mode) ? ObjectKind::Link
               : S_ISDIR(st.st_mode) ? ObjectKind::Directory
                                     : ObjectKind::Device;
  // As an open for writing judges it: the owner's bit also for root. A
  // read-only file system is the file system's refusal, not the file's:
  // the open itself tells it.
  found.writable = found.kind == ObjectKind::File && ownerMayWrite(st) &&
                   (::faccessat(entry.directory.fd(), entry.name.c_str(), W_OK,
                                AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ||
                    errno == EROFS);
  found.identity = {static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino)};
  return 0;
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
  FileDescriptor probe(openAtRetry(dir, file.name, O_RDONLY | O_NONBLOCK));
  if (probe && flockRetry(probe.get(), LOCK_EX) != 0)
    return failErrno(errno);
  std::string host = file.path();
  int unlinkError = 0;
  {
    // Forgotten first: a signal must never unlink a name that another run
    // may have taken since.
    InterruptCleanup::Blocked blocked;
    bool temporary = InterruptCleanup::forgetTemporary(host);
    // As does one that a DOS program holds under an emulator, which may
    // not open it meanwhile.
    SharePeer::Holds kept;
    for (const auto &peer : peers_)
      if (!unlinkError)
        unlinkError = peer->keepUnopened(probe.get(), host, kept);
    if (!unlinkError && ::unlinkat(dir, file.name.c_str(), 0) != 0)
      unlinkError = errno;
    if (unlinkError && temporary)
      InterruptCleanup::rememberTemporary(host, dir, file.name);
  }
  return unlinkError == 0 ? 0 : failErrno(unlinkError);
}

// --- Opening --------------------------------------------------------------

File UnixFileSystem::finishOpen(int fd, const std::string &hostPath,
                                const OpenRequest &request) {
  int error = 0;
  if (flockRetry(fd, request.lock) != 0)
    error = errno;        // EWOULDBLOCK: another open holds the file
  SharePeer::Holds holds; // or one under a DOS emulator
  if (!error)
    error =
        joinPeers(fd, hostPath, request.flags, request.lock == LOCK_EX, holds);
  if (!error && request.truncate && ::ftruncate(fd, 0) != 0)
    error = errno;
  if (error) {
    ::close(fd);
    failErrno(error);
    return File();
  }
  return File(std::make_unique<UnixFile>(errorSlot(), fd, std::move(holds)),
              request.access, request.mode);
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
  return finishOpen(fd, file.path(), request);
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
  int dir = file.directory.fd();
  std::string name = besideName(file.name, REPLACEMENT_SUFFIX);
  // A leftover of an ended run goes; one a run still writes keeps this run
  // waiting, as a busy backup would.
  if ((error = clearLeftover(dir, name)) != 0)
    return failErrno(error), Replacement();
  InterruptCleanup::Blocked blocked;
  // Private until its mode is set: the copy of a private file must never be
  // readable by more people, not even for a moment.
  FileDescriptor fd(openAtRetry(
      dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, S_IRUSR | S_IWUSR));
  if (!fd)
    return failCreating(errno == EEXIST ? EWOULDBLOCK : errno), Replacement();
  // Locked for as long as it is written, so that another run's clearing of
  // leftovers spares it; one that cleared it before the lock was taken
  // leaves the name to another file, or to none.
  if (flockRetry(fd.get(), LOCK_EX) != 0 || !sameFile(dir, name, fd.get()))
    return failErrno(EWOULDBLOCK), Replacement();
  std::string host = file.directory.pathOf(name);
  SharePeer::Holds holds;
  error = joinPeers(fd.get(), host, O_WRONLY, true, holds);
  if (error || (error = takeOwnerAndMode(fd.get(), modelStat)) != 0) {
    ::unlinkat(dir, name.c_str(), 0);
    return failErrno(error), Replacement();
  }
  InterruptCleanup::rememberTemporary(host, dir, name);
  return Replacement(std::make_unique<UnixReplacement>(
      errorSlot(), fd.release(), std::move(holds), std::move(file.directory),
      name, file.name, host));
}

int UnixFileSystem::locateMark(std::string_view path, HostFile &mark) {
  // Beside the name: what a link there leads to is no business of the mark.
  int error = paths_.locateEntry(path, mark);
  if (!error)
    mark.name = markName(mark.name);
  return error;
}

int UnixFileSystem::placeMarkAt(std::string_view path,
                                std::string_view backupPath, MarkKind kind) {
  HostFile mark;
  int error = locateMark(path, mark);
  if (error)
    return failErrno(error);
  // Says, to whoever finds it, what it keeps.
  std::string line = markLine(kind, backupPath, path);
  int dir = mark.directory.fd();
  error = createMark(dir, mark.name, line, markHeld_);
  if (error == EEXIST) {
    // An unfinished run's mark for the same backup already says it all:
    // this run takes it over.
    MarkFound found;
    FileDescriptor fd;
    bool empty = false;
    error = examineMark(dir, mark.name, backupPath, path, found, fd, empty);
    if (!error && found == MarkFound::None) // gone meanwhile
      error = createMark(dir, mark.name, line, markHeld_);
    else if (!error && found != MarkFound::Ended &&
             found != MarkFound::RestoreEnded)
      // Its placer removes it once its own changes are on the disk, with
      // this run's still to come.
      return fail(DOS_ACCESS_DENIED);
    else if (!error) {
      if (!takeOverHold(fd.get()))
        return fail(DOS_ACCESS_DENIED);
      if (empty)
        error = completeEmptyMark(dir, mark.name, line, fd.get());
      markHeld_ = std::move(fd);
    }
  }
  if (!error)
    error = syncDirectory(dir);
  if (error)
    return failErrno(error, IoDirection::Write);
  InterruptCleanup::recordsChanging(backupPath, path);
  return 0;
}

void UnixFileSystem::noteChanges(std::string_view note) {
  InterruptCleanup::recordsChanging(note);
}

MarkFound UnixFileSystem::findMarkAt(std::string_view path,
                                     std::string_view backupPath) {
  HostFile mark;
  int error = locateMark(path, mark);
  if (error)
    return failErrno(error), MarkFound::Unknown;
  MarkFound found;
  FileDescriptor fd;
  bool empty = false;
  error = examineMark(mark.directory.fd(), mark.name, backupPath, path, found,
                      fd, empty);
  if (error)
    return failErrno(error), MarkFound::Unknown;
  return found;
}

int UnixFileSystem::removeMark(std::string_view path) {
  HostFile mark;
  int error = locateMark(path, mark);
  if (error)
    return failErrno(error);
  // Only the mark itself goes, never what was put at its name since.
  if ((!markHeld_ ||
       sameFile(mark.directory.fd(), mark.name, markHeld_.get())) &&
      ::unlinkat(mark.directory.fd(), mark.name.c_str(), 0) != 0 &&
      errno != ENOENT)
    return failErrno(errno, IoDirection::Write);
  markHeld_.reset();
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
    return failCreating(errno), File();
  std::string host = dir.pathOf(candidate);
  SharePeer::Holds holds;
  int lockError = flockRetry(fd, LOCK_EX) != 0
                      ? errno
                      : joinPeers(fd, host, O_WRONLY, true, holds);
  if (lockError != 0) { // someone opened it meanwhile
    ::unlinkat(dir.fd(), candidate.c_str(), 0);
    ::close(fd);
    return failErrno(lockError), File();
  }
  InterruptCleanup::rememberTemporary(host, dir.fd(), candidate);
  return File(std::make_unique<UnixFile>(errorSlot(), fd, std::move(holds)),
              FileAccess::Write, FileMode::Text);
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
