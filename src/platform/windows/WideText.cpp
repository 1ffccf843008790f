#include "platform/windows/WideText.h"

#include "platform/HostName.h"

#include <windows.h>

namespace dizivav {

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty())
    return {};
  int size = static_cast<int>(text.size());
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty())
    return {};
  int size = static_cast<int>(text.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0,
                                nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n,
                          nullptr, nullptr);
  return narrow;
}

std::wstring wideFromDos(std::string_view name) {
  return wideFromUtf8(hostFromDosName(name));
}

std::optional<std::string> dosFromWide(std::wstring_view name) {
  return dosFromHostName(utf8FromWide(name));
}

} // namespace dizivav
