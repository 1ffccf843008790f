#pragma once

#include "platform/unix/DriveMap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// A DOS path taken apart.
struct DosPath {
  char letter = 0; // upper case; 0 when the path names none
  bool absolute = false;
  // Upper-case 8.3 names; empty components and "." are skipped, a trailing
  // dot without an extension is dropped ("VRQTEXT." is VRQTEXT).
  std::vector<std::string> components;
};

// Pure. Empty for a path with ".." (nothing may escape its drive) or with a
// component that is no 8.3 name; '/' is no separator.
std::optional<DosPath> parseDosPath(std::string_view path);

// Pure. True when the upper-case 8.3 name matches the DOS wildcard pattern
// the way DOS matches them: each half padded to 8 and 3 characters, '*'
// filling the rest of its half with '?', '?' matching any character.
// "*.*" matches every name; "*" only names without an extension.
bool matchesDosPattern(std::string_view name, std::string_view pattern);
// True for a pattern that matches every name ("*.*", "????????.???").
bool matchesEveryName(std::string_view pattern);

// A file named by a DOS path on the host.
struct HostFile {
  std::string directory; // real host directory that holds it
  std::string name;      // the host entry, or the upper-case DOS name when
                         // there is none yet
  bool exists = false;   // an entry of that name is there
  std::string path() const {
    return directory == "/" ? "/" + name : directory + "/" + name;
  }
};

// Turns DOS paths into host paths. Each component is matched against the
// host directory's entries without regard to case; when several match, the
// one spelled in upper case wins, otherwise the first in byte order, so the
// answer does not depend on the host's directory order. A path that would
// leave its drive (also through a symbolic link) is not found.
class PathResolver {
public:
  PathResolver(DriveMap drives, Location current);

  const Location &current() const { return current_; }

  // 0, or an errno value (ENOENT, ENOTDIR, ...).
  int resolveFile(std::string_view dosPath, HostFile &file) const;
  int resolveDirectory(std::string_view dosPath, std::string &hostDir) const;

  // The entry of hostDir whose upper-case form is dosName; empty when none.
  static std::optional<std::string>
  findEntry(const std::string &hostDir, const std::string &dosName, int &error);

private:
  const Drive *drive(char letter) const;
  // Walks the directories of path (all its components when wholePath,
  // all but the last otherwise); 0 or errno.
  int walk(const DosPath &path, bool wholePath, std::string &hostDir,
           const Drive *&onDrive) const;

  DriveMap drives_;
  Location current_;
};

} // namespace dizivav
