#include "platform/windows/WindowsPaths.h"

#include "platform/DosError.h"
#include "platform/DosName.h"
#include "platform/HostDrives.h"
#include "platform/windows/LongPath.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Win32ToDos.h"

#include <windows.h>

namespace dizivav {

std::wstring HostEntry::path() const { return joinLongPath(directory, name); }

bool HostEntry::isDirectory() const {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HostEntry::isLink() const {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

WindowsPaths::WindowsPaths(DriveMap drives, Location current)
    : drives_(std::move(drives)), current_(std::move(current)) {}

const Drive *WindowsPaths::drive(char letter) const {
  for (const Drive &d : drives_)
    if (d.letter == letter)
      return &d;
  return nullptr;
}

int WindowsPaths::walk(std::string_view dosPath, bool wholePath,
                       HostEntry &entry) const {
  entry = HostEntry{};
  auto path = parseDosPath(dosPath);
  if (!path)
    return DOS_FILE_NOT_FOUND;
  char letter = path->letter ? path->letter : current_.letter;
  entry.drive = drive(letter);
  if (!entry.drive)
    return DOS_FILE_NOT_FOUND;
  std::vector<std::string> all;
  if (!path->absolute && letter == current_.letter)
    all = current_.components;
  all.insert(all.end(), path->components.begin(), path->components.end());
  if (!wholePath && all.empty())
    return DOS_FILE_NOT_FOUND; // the root is no file
  entry.directory = longPath(entry.drive->root);
  for (std::size_t i = 0; i < all.size(); ++i) {
    bool last = i == all.size() - 1 && !wholePath;
    std::wstring wanted = wideFromDos(all[i]);
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(
        joinLongPath(entry.directory, wanted).c_str(), FindExInfoBasic, &data,
        FindExSearchNameMatch, nullptr, 0);
    bool found = find != INVALID_HANDLE_VALUE;
    DWORD error = found ? 0 : ::GetLastError();
    if (found)
      ::FindClose(find);
    if (!found && error != ERROR_FILE_NOT_FOUND &&
        error != ERROR_PATH_NOT_FOUND)
      return dosErrorFromWin32(error);
    // Its own name, or only a short alias of a longer one.
    auto own = found ? dosFromWide(data.cFileName) : std::nullopt;
    found = own && toUpperDos(*own) == all[i];
    if (last) {
      entry.name = found ? std::wstring(data.cFileName) : wanted;
      entry.exists = found;
      entry.attributes = found ? data.dwFileAttributes : 0;
      return 0;
    }
    if (!found || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return DOS_FILE_NOT_FOUND;
    entry.directory = joinLongPath(entry.directory, data.cFileName);
  }
  return 0;
}

int WindowsPaths::locateEntry(std::string_view dosPath,
                              HostEntry &entry) const {
  return walk(dosPath, false, entry);
}

int WindowsPaths::resolveDirectory(std::string_view dosPath,
                                   std::wstring &directory,
                                   const Drive *&drive) const {
  HostEntry entry;
  int error = walk(dosPath, true, entry);
  directory = entry.directory;
  drive = entry.drive;
  return error;
}

int WindowsPaths::insideDrive(void *handle, const Drive &drive) const {
  auto real = realPathOf(handle);
  if (!real)
    return dosErrorFromWin32(::GetLastError());
  return isUnderRoot(*real, drive.root) ? 0 : DOS_OUTSIDE_DRIVE;
}

std::optional<std::string>
WindowsPaths::fullPath(std::string_view dosPath) const {
  return fullDosPath(current_.dosPath(), dosPath);
}

} // namespace dizivav
