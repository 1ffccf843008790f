#pragma once

#include "platform/FileSystem.h"
#include "platform/HostDrives.h"
#include "platform/unix/DosPath.h"
#include "platform/unix/ErrnoToDos.h"
#include "platform/unix/FileDescriptor.h"
#include "platform/unix/SharePeer.h"

#include <memory>

#include <set>
#include <vector>

namespace dizivav {

// The DOS file system on a POSIX host.
//
// Paths: see PathResolver (case-insensitive 8.3 lookup, drives mapped by
// DIZIVAV_DRIVE_<letter>, ".." refused, new files named in upper case,
// links followed only inside their drive). Each file is resolved once and
// opened relative to the directory descriptor the resolution holds, with
// O_NOFOLLOW, so no link put in its place meanwhile is followed; a link out
// of the drive is error DOS_OUTSIDE_DRIVE. A failed directory read is that
// read's error, never the end of the directory.
// Sharing modes are advisory whole-file flock(2) locks taken without
// waiting: exclusive opens hold LOCK_EX, deny-none opens LOCK_SH; a refused
// lock is error 5. Beside them, exclusive opens take and deny-none opens
// respect the lock that DOS emulators use for share modes (ShareLock), and
// every sharing open, the replacement and the temporary take part in each
// share peer's (SharePeers: the byte lock, dosemu2's lock directories) as a
// deny-all or deny-none open. A file
// without its owner's write permission refuses every write open and its removal
// with error 5, whoever runs the program. Only regular files are opened
// (anything else is error 5).
//
// A replacement for "NAME" is written as the hidden host file ".NAME.new"
// (held under an exclusive flock lock while it is written; one an ended run
// left is deleted first, one still written is refused like a busy file)
// and renamed over NAME.
// The unfinished-run mark of "NAME" is the hidden host file
// ".NAME.unfinished" beside it, holding one line that names the backup,
// locked while its run lives. Both are made with O_EXCL: anything else at
// those names (a link, a directory, a FIFO, a second name of another file)
// is refused (DOS_INVALID_DATA), never written through.
//
// Files are UnixFile objects (UnixReplacement for a replacement).
class UnixFileSystem final : public FileSystem {
public:
  using SharePeers = std::vector<std::unique_ptr<SharePeer>>;
  // The emulators whose share modes every run takes part in.
  static SharePeers emulatorPeers();

  UnixFileSystem(DriveMap drives, Location current,
                 SharePeers peers = emulatorPeers());
  explicit UnixFileSystem(Startup startup, SharePeers peers = emulatorPeers());
  UnixFileSystem(const UnixFileSystem &) = delete;
  UnixFileSystem &operator=(const UnixFileSystem &) = delete;

  const PathResolver &paths() const { return paths_; }

  bool exists(std::string_view path) override;
  Replacement createReplacement(std::string_view path, File &model) override;
  void noteChanges(std::string_view note) override;
  int removeMark(std::string_view path) override;
  int listNames(std::set<std::string> &names) override;
  File createExclusive(std::string_view name) override;
  int remove(std::string_view path) override;
  int lookAt(std::string_view path, ObjectAt &found) override;
  std::string currentDirectory() override;
  std::optional<DriveGuess> driveGuess() const override { return guess_; }
  bool searchDirectory(std::string_view pattern,
                       std::vector<DirectoryEntry> &entries) override;

protected:
  File openFile(std::string_view path, OpenMode mode) override;
  int placeMarkAt(std::string_view path, std::string_view backupPath,
                  MarkKind kind) override;
  MarkFound findMarkAt(std::string_view path,
                       std::string_view backupPath) override;

private:
  struct OpenRequest {
    int flags; // O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT
    int lock;  // LOCK_SH or LOCK_EX
    FileMode mode;
    bool truncate;
    FileAccess access;
  };

  int failErrno(int error, IoDirection direction = IoDirection::None);
  // The same for the create of a new name in a directory.
  int failCreating(int error);
  // The unfinished-run mark of the file at a DOS path: 0 or an errno value.
  int locateMark(std::string_view path, HostFile &mark);
  File openPath(std::string_view path, const OpenRequest &request);
  File openHold(std::string_view path);
  // Locks fd without waiting and wraps it; closes it on failure.
  File finishOpen(int fd, const std::string &hostPath,
                  const OpenRequest &request);
  // Takes part in every peer's share modes as a deny-all (exclusive) or
  // deny-none open of the file on fd: 0 with holds filled, or the first
  // peer's refusal (EWOULDBLOCK) or errno, with nothing held.
  int joinPeers(int fd, const std::string &hostPath, int flags, bool exclusive,
                SharePeer::Holds &holds);

  std::optional<DriveGuess> guess_; // made before paths_ takes the drives
  PathResolver paths_;
  // The mark this run placed, locked while it lives.
  FileDescriptor markHeld_;
  SharePeers peers_;
};

} // namespace dizivav
