#pragma once

#include "platform/DosDrive.h"
#include "platform/FileSystem.h"
#include "platform/windows/WindowsFile.h"
#include "platform/windows/WindowsPaths.h"

#include <cstdint>
#include <set>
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
// Sharing modes are the system's own: deny-all opens share nothing,
// deny-none opens share reading and writing but never deletion, so no file
// this program reads can be renamed or replaced under it. A sharing or
// lock violation is error 5, as is the read-only attribute for every write
// open and removal (checked here as well, since a host that ignores it for
// an administrator would otherwise let the write through). Removal opens
// the file for deletion sharing nothing, so any open elsewhere refuses it.
//
// A replacement for "NAME" is written as the hidden file ".NAME.new" (one
// an ended run left, a hidden file nothing holds open, is deleted first;
// one a run still writes is refused like a busy file, anything else there
// with DOS_INVALID_DATA), never read-only, and moved over NAME,
// write-through; this object's own hold of NAME is let go just before (the
// system renames nothing over an open file), and a commit that meets
// another open of NAME in that moment tries again for a little while. The
// unfinished-run mark of "NAME" is the hidden file
// ".NAME.unfinished" beside it, holding one line that names the backup,
// held open by its run while it lives. Neither name is a DOS name, and
// searches leave hidden files out.
//
// Temporary files and replacements are remembered by InterruptCleanup
// while they exist, with this object's open of them, so that an
// interrupted run closes and deletes them; writes and the
// changes of names are never cut in half by an interrupt.
//
// Files are WindowsFile objects (WindowsReplacement for a replacement).
class WindowsFileSystem final : public FileSystem {
public:
  WindowsFileSystem(DriveMap drives, Location current);
  explicit WindowsFileSystem(Startup startup);
  WindowsFileSystem(const WindowsFileSystem &) = delete;
  WindowsFileSystem &operator=(const WindowsFileSystem &) = delete;
  ~WindowsFileSystem() override;

  const WindowsPaths &paths() const { return paths_; }

  bool exists(std::string_view path) override;
  Replacement createReplacement(std::string_view path, File &model) override;
  void noteChanges(std::string_view note) override;
  int removeMark(std::string_view path) override;
  int listNames(std::set<std::string> &names) override;
  File createExclusive(std::string_view name) override;
  int remove(std::string_view path) override;
  int lookAt(std::string_view path, ObjectAt &found) override;
  std::string currentDirectory() override;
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
    FileAccess access;
    bool exclusive; // deny-all, or deny-none
    bool create;
    bool truncate;
    FileMode mode;
    bool hold; // an openExclusiveHold
  };

  int failWin32(unsigned long error, IoDirection direction = IoDirection::None);
  int failLast(IoDirection direction = IoDirection::None);
  File openPath(std::string_view path, const OpenRequest &request);
  // Checks what an open reached and wraps it; closes it on failure.
  File finishOpen(void *handle, const HostEntry &entry,
                  const OpenRequest &request);
  // Closes this object's own holds of the file at path, which a commit is
  // about to replace: the system renames nothing over an open file. Their
  // Files stay, closed.
  void releaseHolds(const std::wstring &path);
  // The entry beside path's that holds its mark.
  int locateMark(std::string_view path, std::wstring &mark);
  // The mark this run placed, held open while it lives, so that another run
  // tells a run in progress from one that ended.
  void *markHeld_ = nullptr;

  WindowsPaths paths_;
  // The holds open now, which a commit of their file lets go.
  std::set<WindowsFile *> holds_;
};

} // namespace dizivav
