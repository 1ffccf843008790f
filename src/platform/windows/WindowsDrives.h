#pragma once

#include "platform/DosDrive.h"

#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// Windows paths for the drive rules. A host path is kept in its plain form
// ("D:\dos\VRQ", "\\server\share\x": UTF-8, no trailing backslash except at
// a drive's root) and given to the Win32 calls in the long form ("\\?\D:\dos
// \VRQ"), in which no device name, trailing dot or length limit changes what
// a name means.

// The long form of a plain path.
std::wstring longPath(std::string_view plainPath);
// A directory's long form joined with a name.
std::wstring joinLongPath(const std::wstring &directory,
                          std::wstring_view name);
// Opens a file or directory only to ask about it (what it is, where it
// really lies): an open no share mode refuses. INVALID_HANDLE_VALUE on
// failure.
void *openForQuery(const std::wstring &longPath);
// The plain, real path of an open file or directory (links resolved), or
// empty when the system cannot tell it.
std::optional<std::string> realPathOf(void *handle);
// True when path is root or lies below it (plain forms, in any case).
bool isUnderRoot(std::string_view path, std::string_view root);

// Windows: a letter without a mapping is the Windows drive of that letter
// ("E:\"), and a variable's directory is resolved to its real path.
const HostDirectoryRules &windowsDirectoryRules();

// The process's environment in UTF-8, as the drive rules read it.
EnvironmentLookup windowsEnvironment();

// readDriveMap, then the real path of the current directory, then
// resolveCurrentDirectory, with the Windows rules.
Resolved<Startup> resolveStartup(const EnvironmentLookup &lookup);

// The system's own description of a Win32 error code, on one line.
std::string win32Description(unsigned long error);

} // namespace dizivav
