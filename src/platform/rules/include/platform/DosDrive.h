#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// DOS drives and the host directories they stand for, and the current
// directory's DOS form: the rules every real backend shares. What a host
// path looks like is the backend's business (HostDirectoryRules).

// A DOS drive and the host directory it stands for, links resolved.
struct Drive {
  char letter = 'C';
  std::string root; // absolute, no trailing separator except at a root
  // No variable maps the letter, and the host's rules made a guess at it.
  bool guessed = false;
};

using DriveMap = std::vector<Drive>; // ordered by letter

// A directory both ways: host path and DOS form.
struct Location {
  char letter = 'C';
  std::string hostPath;                // real, absolute
  std::vector<std::string> components; // upper-case 8.3 names below the root
  // "C:\VRQ\GEN", or "C:\" at the drive's root.
  std::string dosPath() const;
};

// Everything a file system starts from.
struct Startup {
  DriveMap drives;
  Location current;
};

// A value, or the one line (without "\n") telling the operator why not.
template <typename T> struct Resolved {
  std::optional<T> value;
  std::string problem;
};

// The longest current directory DOS has room for, drive included.
inline constexpr std::size_t DOS_MAX_CURRENT_DIRECTORY = 67;

using EnvironmentLookup = std::function<const char *(const char *name)>;

// The names of a host path between its separators, empty ones skipped.
std::vector<std::string> splitHostPath(std::string_view path, char separator);

// "DIZIVAV_DRIVE_C" for 'C'.
std::string driveVariable(char letter);

// How one host spells and resolves its directories.
struct HostDirectoryRules {
  // The directory a letter without a mapping stands for; empty for none.
  std::function<std::string(char letter)> unmapped;
  // The real, absolute form of the directory a variable names; empty, with
  // the reason in reason, when it names none.
  std::function<std::optional<std::string>(const std::string &value,
                                           std::string &reason)>
      realDirectory;
  // The host names from root down to path, when path is root or lies below
  // it (both real and absolute); empty when it does not.
  std::function<std::optional<std::vector<std::string>>(
      const std::string &path, const std::string &root)>
      namesBelow;
  // True when what unmapped gives is a guess at the host program's drive
  // (POSIX: "/" for C:), not a drive of the host's own.
  bool unmappedIsGuess = false;
};

// Drives from DIZIVAV_DRIVE_A to DIZIVAV_DRIVE_Z, each resolved to its real
// directory; a letter whose variable is unset or empty stands for what the
// host's rules give it. A variable that names no directory is a problem.
Resolved<DriveMap> readDriveMap(const EnvironmentLookup &lookup,
                                const HostDirectoryRules &host);

// Pure: the DOS form of hostCwd (a real absolute path) under the drive with
// the deepest root that holds it (the first letter on a tie). Problems: no
// drive holds it, a component has no 8.3 form (host names show to DOS as
// dosFromHostName gives them), the DOS form is longer than DOS allows.
Resolved<Location> resolveCurrentDirectory(const std::string &hostCwd,
                                           const DriveMap &drives,
                                           const HostDirectoryRules &host);

// readDriveMap, then the real path of the current directory, then
// resolveCurrentDirectory.
Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup,
                                 const HostDirectoryRules &host);

} // namespace dizivav
