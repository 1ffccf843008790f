#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// The text conversions of the Win32 wide-character calls. DOS names are
// bytes of code page 437; the host's own text (paths, environment values,
// names without a DOS form) travels in UTF-8.

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// A DOS name's code page 437 bytes as the host's characters (HostName.h).
std::wstring wideFromDos(std::string_view name);
// The host name as DOS shows it; empty when a character has no form there.
std::optional<std::string> dosFromWide(std::wstring_view name);

} // namespace dizivav
