#include "platform/windows/DosCommandLine.h"

#include "platform/Cp437.h"

#include <windows.h>

namespace dizivav {

std::string dosFromWideArgument(const std::wstring &argument) {
  std::string bytes;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    char32_t c = argument[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < argument.size()) {
      ++i; // a pair: no code page 437 glyph lies outside the BMP
      bytes += '?';
      continue;
    }
    int byte = c < 0x20 ? static_cast<int>(c) : cp437FromUnicode(c);
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

DosCommandLine::DosCommandLine(int argc, char **argv) {
  int count = 0;
  LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    for (int i = 0; i < count; ++i)
      arguments_.push_back(dosFromWideArgument(wide[i]));
    LocalFree(wide);
  } else {
    for (int i = 0; i < argc; ++i)
      arguments_.emplace_back(argv[i]);
  }
  point();
}

DosCommandLine::DosCommandLine(const std::vector<std::wstring> &arguments) {
  for (const std::wstring &argument : arguments)
    arguments_.push_back(dosFromWideArgument(argument));
  point();
}

void DosCommandLine::point() {
  for (const std::string &argument : arguments_)
    pointers_.push_back(argument.c_str());
  pointers_.push_back(nullptr);
}

} // namespace dizivav
