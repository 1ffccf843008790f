#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dizivav {

// A DOS drive and the host directory it stands for, symlinks resolved.
struct Drive {
  char letter = 'C';
  std::string root; // absolute, no trailing slash except for "/"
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

// A value, or the one line (without "\n") telling the operator why not.
template <typename T> struct Resolved {
  std::optional<T> value;
  std::string problem;
};

// The longest current directory DOS has room for, drive included.
inline constexpr std::size_t DOS_MAX_CURRENT_DIRECTORY = 67;

using EnvironmentLookup = std::function<const char *(const char *name)>;

// "DIZIVAV_DRIVE_C" for 'C'.
std::string driveVariable(char letter);

// True when path is root or lies below it (both absolute, normalised).
bool isUnder(const std::string &path, const std::string &root);

// Drives from DIZIVAV_DRIVE_A to DIZIVAV_DRIVE_Z, each resolved with
// realpath; C: is "/" when DIZIVAV_DRIVE_C is unset or empty. A variable
// that names no directory is a problem.
Resolved<DriveMap> readDriveMap(const EnvironmentLookup &lookup);

// Pure: the DOS form of hostCwd (a real absolute path) under the drive with
// the deepest root that holds it (the first letter on a tie). Problems: no
// drive holds it, a component has no 8.3 form, the DOS form is longer than
// DOS allows.
Resolved<Location> resolveCurrentDirectory(const std::string &hostCwd,
                                           const DriveMap &drives);

// Everything the file system starts from.
struct Startup {
  DriveMap drives;
  Location current;
};

// readDriveMap, then getcwd + realpath, then resolveCurrentDirectory.
Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup);

} // namespace dizivav
