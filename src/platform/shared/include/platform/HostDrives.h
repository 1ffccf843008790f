#pragma once

#include "platform/DosDrive.h"

#include <string>
#include <string_view>

namespace dizivav {

// The host's own rules for the drives. POSIX: C: is "/" when DIZIVAV_DRIVE_C
// is unset or empty, no other letter stands for anything unmapped, and
// directories are resolved with realpath. Windows: a letter without a
// mapping is the Windows drive of that letter ("E:\"), and a variable's
// directory is resolved to its real path.
const HostDirectoryRules &hostDirectoryRules();

// The process's environment in UTF-8, as the drive rules read it.
EnvironmentLookup hostEnvironment();

// True when path is root or lies below it (both absolute, normalised; on
// Windows in plain form and in any case).
bool isUnderRoot(std::string_view path, std::string_view root);

// readDriveMap, resolveCurrentDirectory and resolveStartup with the host's
// rules.
inline Resolved<DriveMap> readDriveMap(const EnvironmentLookup &lookup) {
  return readDriveMap(lookup, hostDirectoryRules());
}
inline Resolved<Location> resolveCurrentDirectory(const std::string &hostCwd,
                                                  const DriveMap &drives) {
  return resolveCurrentDirectory(hostCwd, drives, hostDirectoryRules());
}
inline Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup) {
  return resolveStartup(lookup, hostDirectoryRules());
}

} // namespace dizivav
