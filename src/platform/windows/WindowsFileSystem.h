#pragma once

#include "platform/DosDrive.h"
#include "platform/FileSystem.h"
#include "platform/TextStreams.h"
#include "platform/windows/WindowsPaths.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dizivav {

// The DOS file system on Windows, through the Win32 wide-character calls.
//
// Paths: see WindowsPaths (drives mapped by DIZIVAV_DRIVE_<letter>, every
// other letter the Windows drive of that letter, lookup without regard to
// case, short aliases no names, ".." refused). Whatever an open reaches
// through a link must lie inside its drive (DOS_OUTSIDE_DRIVE otherwise);
// only disk files are opened (a directory or device is error 5).
// An exclusive update of a path opened for shared reading before must meet
// the same file; a path that leads elsewhere by now is refused like a busy
// file.
//
// Sharing modes are the system's own: deny-all opens share nothing,
// deny-none opens share reading and writing but never deletion, so no file
// this program reads can be renamed or replaced under it. A sharing or
// lock violation is error 5, as is the read-only attribute for every write
// open and removal (checked here as well, since a host that ignores it for
// an administrator would otherwise let the write through). Removal opens
// the file for deletion sharing nothing, so any open elsewhere refuses it.
//
// A replacement for "NAME" is written as the hidden file ".NAME.new"
// (".NAME.new2", ... while a run still writing one holds the name; those
// ended runs left, hidden files nothing holds open, are deleted first) and
// moved over NAME,
// write-through; this object's own hold of NAME is let go just before (the
// system renames nothing over an open file), and a commit that meets
// another open of NAME in that moment tries again for a little while. The
// unfinished-run mark of "NAME" is the hidden file
// ".NAME.unfinished" beside it, holding one line that names the backup.
// Neither name is a DOS name, and searches leave hidden files out.
//
// Temporary files and replacements are remembered by InterruptCleanup
// while they exist, with this object's open of them, so that an
// interrupted run closes and deletes them; writes and the
// changes of names are never cut in half by an interrupt.
//
// Descriptors are numbers of this object's own table of handles (error 6
// for any other); they remember their mode and access: text reads drop
// every CR and end for good at a Ctrl-Z (until the next seek), text writes
// turn LF into CR LF, a transfer against the access is error 6. A write
// that fails part-way returns -1, never a short count.
//
// Streams are this layer's own text streams, as on the other backends:
// readLine reads ahead into a buffer, writeText writes straight through, and
// direct use of the descriptor gives the read-ahead back first.
class WindowsFileSystem final : public FileSystem {
public:
  WindowsFileSystem(DriveMap drives, Location current);
  explicit WindowsFileSystem(Startup startup);
  ~WindowsFileSystem() override; // closes what is still open
  WindowsFileSystem(const WindowsFileSystem &) = delete;
  WindowsFileSystem &operator=(const WindowsFileSystem &) = delete;

  const WindowsPaths &paths() const { return paths_; }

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
  enum Access { READ = 1, WRITE = 2 };
  struct Descriptor {
    void *handle = nullptr;
    int access = 0;
    FileMode mode = FileMode::Binary;
    bool endOfText = false; // a Ctrl-Z was read in text mode
    bool hold = false;      // an openExclusiveHold
  };
  struct OpenRequest {
    int access;
    bool exclusive; // deny-all, or deny-none
    bool create;
    bool truncate;
    FileMode mode;
  };
  // A replacement being written: its long path and the one it replaces.
  struct Replacement {
    std::wstring path;
    std::wstring target;
  };
  // Which file a handle has open: volume and file index.
  using FileId = std::pair<std::uint32_t, std::uint64_t>;

  int fail(int dosError);
  int failWin32(unsigned long error, IoDirection direction = IoDirection::None);
  int failLast(IoDirection direction = IoDirection::None);
  int openPath(std::string_view path, const OpenRequest &request);
  // Checks what an open reached and registers it; closes it on failure.
  // expected: the file the path's shared read opened, which a write open
  // must meet again; opened: the file it met.
  int finishOpen(void *handle, const HostEntry &entry,
                 const OpenRequest &request, const FileId *expected,
                 FileId &opened);
  // The entry beside path's that holds its mark.
  // Closes this object's own holds of the file at path, which a commit is
  // about to replace: the system renames nothing over an open file. Their
  // descriptors stay, closed, until close() is called for them.
  void releaseHolds(const std::wstring &path);
  // Takes a replacement out of the tables, its handle still open.
  bool takeReplacement(int fd, Replacement &r, void *&handle);
  int locateMark(std::string_view path, std::wstring &mark);
  // The mark this run placed, held open while it lives, so that another run
  // tells a run in progress from one that ended.
  void *markHeld_ = nullptr;
  Descriptor *descriptor(int fd);
  int adopt(void *handle, int access, FileMode mode);
  void giveBackReadAhead(int fd, Descriptor &d);
  long writeTranslated(Descriptor &d, const char *data, std::size_t size);
  bool writeAll(Descriptor &d, const char *data, std::size_t size);
  // Reads the file as it is, without text translation: bytes read, 0 or -1.
  long readRaw(Descriptor &d, char *bytes, std::size_t size);

  WindowsPaths paths_;
  std::map<int, Descriptor> descriptors_;
  TextStreams streams_;
  std::map<int, Replacement> replacements_;
  int nextDescriptor_ = 5; // clear of the standard streams' numbers
  int lastError_ = 0;
  // The file each DOS path's shared read opened, by full path: an update of
  // that path must change the very file that was read (and backed up).
  std::map<std::string, FileId> filesRead_;
};

} // namespace dizivav
