#include "platform/windows/DosCommandLine.h"

#include "platform/HostName.h"
#include "platform/windows/WideText.h"

#include <windows.h>

namespace dizivav {

std::string dosFromWideArgument(const std::wstring &argument) {
  return dosFromHostArgument(utf8FromWide(argument));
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
