#pragma once

#include "platform/FileSystem.h"
#include "platform/HostDrives.h"
#include "platform/TextStreams.h"
#include "platform/unix/DosPath.h"
#include "platform/unix/DosemuShare.h"
#include "platform/unix/ErrnoToDos.h"
#include "platform/unix/FileDescriptor.h"

#include <map>
#include <optional>
#include <sys/types.h>
#include <utility>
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
// An exclusive update of a path opened for shared reading before must meet
// the same file; a path that leads elsewhere by now (a name swapped, a file
// replaced) is refused like a busy file.
// Sharing modes are advisory whole-file flock(2) locks taken without
// waiting: exclusive opens hold LOCK_EX, deny-none opens LOCK_SH; a refused
// lock is error 5. Beside them, exclusive opens take and deny-none opens
// respect the lock that DOS emulators use for share modes (ShareLock), and
// every sharing open, the replacement and the temporary take part in
// dosemu2's share modes (DosemuShare) as a deny-all or deny-none open. A file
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
// Descriptors remember their mode: text reads drop every CR and end for
// good at a Ctrl-Z (until the next seek), text writes turn LF into CR LF.
// Operations accept only descriptors this object opened (error 6 for any
// other). A write that fails part-way returns -1, never a short count.
//
// Streams are this layer's own text streams: readLine reads ahead into a
// buffer, and writeText writes straight through (nothing to flush). When
// the descriptor under a stream is then read, written or positioned
// directly, the read-ahead is given back first (the file offset is moved
// back over it), so mixing both stays correct for regular files; the
// program itself uses only one of them per descriptor.
class UnixFileSystem final : public FileSystem {
public:
  UnixFileSystem(DriveMap drives, Location current);
  explicit UnixFileSystem(Startup startup);
  ~UnixFileSystem() override; // closes what is still open
  UnixFileSystem(const UnixFileSystem &) = delete;
  UnixFileSystem &operator=(const UnixFileSystem &) = delete;

  const PathResolver &paths() const { return paths_; }

  bool exists(std::string_view path) override;
  int openExclusiveUpdate(std::string_view path) override;
  int openSharedRead(std::string_view path) override;
  int openExclusiveOutput(std::string_view path) override;
  int openExclusiveHold(std::string_view path) override;
  int createReplacement(std::string_view path, int modelFd) override;
  int commitReplacement(int fd) override;
  int discardReplacement(int fd) override;
  int placeMark(std::string_view path, std::string_view backupPath) override;
  int findMark(std::string_view path, std::string_view backupPath) override;
  int removeMark(std::string_view path) override;
  int createTemporary(std::string &name) override;
  void setMode(int fd, FileMode mode) override;
  int lastError() override { return lastError_; }
  std::int64_t fileLength(int fd) override;
  std::int64_t seek(int fd, std::int64_t offset) override;
  long read(int fd, void *buffer, std::size_t size) override;
  long write(int fd, const void *buffer, std::size_t size) override;
  int sync(int fd) override;
  int close(int fd) override;
  int attachStream(int fd) override;
  long readLine(int stream, char *buffer, int size) override;
  long writeText(int stream, std::string_view text) override;
  int closeStream(int stream) override;
  int remove(std::string_view path) override;
  std::string currentDirectory() override;
  bool searchDirectory(std::string_view pattern,
                       std::vector<DirectoryEntry> &entries) override;
  std::size_t freeMemory() override { return FREE_MEMORY_BUDGET; }
  std::unique_ptr<char[]> allocate(std::size_t size) override;

private:
  struct Descriptor {
    FileMode mode = FileMode::Binary;
    bool endOfText = false; // a Ctrl-Z was read in text mode
    // Where a binary descriptor without a stream stands after a seek: it is
    // then read and written with pread and pwrite, so that a record costs
    // one system call each way. -1 while the kernel's offset holds.
    std::int64_t position = -1;
    FileDescriptor owner;     // the table's: an entry erased is closed
    DosemuShare::Hold dosemu; // the open as dosemu2's DOS programs see it
  };
  struct OpenRequest {
    int flags; // O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT
    int lock;  // LOCK_SH or LOCK_EX
    FileMode mode;
    bool truncate;
  };

  // A replacement being written: its directory, its own name there, the
  // name it takes the place of, and its host path for the signal handler.
  struct Replacement {
    HostDirectory directory;
    std::string name;
    std::string target;
    std::string hostPath;
  };

  int fail(int error, IoDirection direction = IoDirection::None);
  // The replacement open on fd, forgotten by the table; empty when fd is
  // none.
  std::optional<Replacement> takeReplacement(int fd);
  // The unfinished-run mark of the file at a DOS path: 0 or an errno value.
  int locateMark(std::string_view path, HostFile &mark);
  int openPath(std::string_view path, const OpenRequest &request);
  // Locks fd without waiting and registers it; closes it on failure.
  int finishOpen(int fd, const std::string &hostPath,
                 const OpenRequest &request);
  Descriptor *descriptor(int fd);
  // Moves the file offset back over a stream's unread read-ahead.
  void giveBackReadAhead(int fd, Descriptor &d);
  // Hands a position kept by seek back to the kernel's offset.
  void settlePosition(int fd, Descriptor &d);
  long writeTranslated(int fd, const char *data, std::size_t size);
  // Reads fd as it is, without text translation: bytes read, 0 or -1.
  long readRaw(int fd, char *bytes, std::size_t size);
  // Enters fd into the table, which then owns it.
  void adopt(int fd, FileMode mode);
  // Takes fd out of the table still open, for a close whose result counts.
  void disown(int fd);

  PathResolver paths_;
  std::map<int, Descriptor> descriptors_;
  TextStreams streams_;
  std::map<int, Replacement> replacements_;
  // The mark this run placed, locked while it lives.
  FileDescriptor markHeld_;
  int lastError_ = 0;
  DosemuShare dosemu_;
  // The file each DOS path's shared read opened, by full path: an update of
  // that path must change the very file that was read (and backed up).
  std::map<std::string, std::pair<dev_t, ino_t>> filesRead_;
};

} // namespace dizivav
