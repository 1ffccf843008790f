#pragma once

#include "platform/DosDrive.h"

#include <string>

namespace dizivav {

// True when path is root or lies below it (both absolute, normalised).
bool isUnder(const std::string &path, const std::string &root);

// POSIX paths: C: is "/" when DIZIVAV_DRIVE_C is unset or empty, no other
// letter stands for anything unmapped, and directories are resolved with
// realpath.
const HostDirectoryRules &posixDirectoryRules();

// readDriveMap and resolveCurrentDirectory with the POSIX rules.
Resolved<DriveMap> readDriveMap(const EnvironmentLookup &lookup);
Resolved<Location> resolveCurrentDirectory(const std::string &hostCwd,
                                           const DriveMap &drives);

// readDriveMap, then getcwd + realpath, then resolveCurrentDirectory.
Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup);

} // namespace dizivav
