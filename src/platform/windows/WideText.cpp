#include "platform/windows/WideText.h"

#include "platform/Cp437.h"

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
  std::wstring wide;
  wide.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    // Names hold no control bytes; the glyph table stands for the rest.
    wide += byte < 0x80 ? static_cast<wchar_t>(byte)
                        : static_cast<wchar_t>(cp437ToUnicode(byte));
  }
  return wide;
}

std::optional<std::string> dosFromWide(std::wstring_view name) {
  std::string dos;
  dos.reserve(name.size());
  for (wchar_t c : name) {
    if (c < 0x80) {
      dos += static_cast<char>(c);
      continue;
    }
    int byte = cp437FromUnicode(static_cast<char32_t>(c));
    if (byte < 0x80) // none, or a glyph of a control byte
      return std::nullopt;
    dos += static_cast<char>(byte);
  }
  return dos;
}

} // namespace dizivav
