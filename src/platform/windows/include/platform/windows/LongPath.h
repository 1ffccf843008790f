#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// A host path is kept in its plain form ("D:\dos\VRQ", "\\server\share\x":
// UTF-8, no trailing backslash except at a drive's root) and given to the
// Win32 calls in the long form ("\\?\D:\dos\VRQ"), in which no device name,
// trailing dot or length limit changes what a name means.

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

} // namespace dizivav
