#pragma once

#include "platform/DosName.h"
#include "platform/HostDrives.h"
#include "platform/unix/FileDescriptor.h"

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// The errno a path resolution gives for a link that leads out of its drive.
inline constexpr int OUTSIDE_DRIVE = EXDEV;

// A directory reached inside a drive without following any link on the way
// (links met were read and their targets walked component by component),
// with every directory from the drive's root down to it held open. Whatever
// is then opened, created, renamed or removed relative to fd() stays in that
// directory, however its names change meanwhile.
struct HostDirectory {
  const Drive *drive = nullptr;
  std::vector<FileDescriptor> chain; // O_PATH: the drive's root first
  std::vector<std::string> names;    // host names below the root
  // An O_PATH descriptor: good for the *at() calls. To list or sync the
  // directory, open "." relative to it (openDirectoryForReading).
  int fd() const { return chain.back().get(); }
  // Its host path, and that of an entry in it: for display and the signal
  // handler only, never to be opened.
  std::string path() const;
  std::string pathOf(const std::string &name) const;
  HostDirectory duplicate() const; // 0 fds on failure
};

// An entry named by a DOS path, to be used through its directory:
// openat(file.directory.fd(), file.name.c_str(), flags | O_NOFOLLOW, ...).
struct HostFile {
  HostDirectory directory;
  std::string name;    // the host entry, or the host name of the
                       // upper-case DOS name when there is none yet
  bool exists = false; // an entry of that name is there
  std::string path() const;
};

// readdir(3) with its error told apart from the end: the next entry, or null
// with error 0 at the end and the errno of a failed read otherwise.
dirent *readDirectoryEntry(DIR *dir, int &error);
// For tests: every directory read of this backend goes through reader (which
// reports a failure the way readdir does); null restores readdir.
void setDirectoryReader(dirent *(*reader)(DIR *));

// The directory behind an O_PATH descriptor, opened for reading (listing,
// fsync); null and errno on failure.
DIR *openDirectoryForReading(int directoryFd);

// Turns DOS paths into host files, race-free and inside their drive. Each
// component is matched against the DOS forms of the host directory's
// entries (dosFromHostName) without regard to case; when several match, the one
// spelled in upper case wins, otherwise the first in byte order, so the answer
// does not depend on the host's directory order. Symbolic links are followed by
// reading them and walking their targets from the directory descriptors held,
// never by the kernel: a link whose target leaves the drive (an absolute path
// outside its root, or ".." above the root) gives OUTSIDE_DRIVE, and nothing
// outside is ever looked at. At the drive "/" (C: without a mapping) there is
// no outside, and links lead where the host's own lookups would.
//
// Every drive's root and the current directory are opened once, when the
// resolver is made, and every lookup walks from those descriptors: a
// directory moved or swapped for a link while the program runs changes
// nothing it finds, and nothing outside the drive is reached that way.
class PathResolver {
public:
  PathResolver(DriveMap drives, Location current);
  PathResolver(const PathResolver &) = delete;
  PathResolver &operator=(const PathResolver &) = delete;

  const Location &current() const { return current_; }

  // 0, or an errno value (ENOENT, ENOTDIR, OUTSIDE_DRIVE, a read error...).
  // The directory that holds the last component; that component is not
  // followed when it is a link (entry.name is the link's own name).
  int locateEntry(std::string_view dosPath, HostFile &entry) const;
  // As locateEntry, but a link in the last component is followed within
  // the drive: file names the final target. A dangling link is ENOENT.
  int resolveFile(std::string_view dosPath, HostFile &file) const;
  int resolveDirectory(std::string_view dosPath, HostDirectory &dir) const;
  // The target of the entry name of dir, as resolveFile would find it.
  int followEntry(const HostDirectory &dir, const std::string &name,
                  HostFile &file) const;

  // The full upper-case form of a DOS path ("C:\VRQ\GEN\VRQTEXT"): the same
  // for every spelling of one name. Empty for a path that parses as none.
  std::optional<std::string> fullPath(std::string_view dosPath) const;

  // The entry of the directory whose upper-case form is dosName; empty, with
  // error ENOENT when there is none or the errno of a failed read.
  static std::optional<std::string>
  findEntry(int directoryFd, const std::string &dosName, int &error);

private:
  const Drive *drive(char letter) const;
  int start(const DosPath &path, HostDirectory &dir,
            std::vector<std::pair<std::string, bool>> &steps) const;
  int resolve(std::string_view dosPath, bool wholePath, bool followLeaf,
              HostDirectory &dir, std::string *leaf, bool *exists) const;

  // A drive's root as opened at the start: its descriptor, or the errno of
  // that open.
  struct HeldRoot {
    FileDescriptor fd;
    int error = 0;
  };
  // The directory a walk starts from: the drive's root held, or the current
  // directory held when the path runs through it.
  int openRoot(const Drive &drive, HostDirectory &dir) const;

  DriveMap drives_;
  Location current_;
  std::vector<HeldRoot> roots_; // one per drive, in drives_'s order
  HostDirectory currentDirectory_;
  int currentError_ = 0;
};

} // namespace dizivav
