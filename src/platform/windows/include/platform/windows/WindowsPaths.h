#pragma once

#include "platform/DosDrive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// An entry named by a DOS path: its directory and name, in long form for
// the Win32 calls.
struct HostEntry {
  const Drive *drive = nullptr;
  std::wstring directory; // long form
  std::wstring name;      // the host's entry, or the upper-case DOS name
                          // when there is none yet
  bool exists = false;
  std::uint32_t attributes = 0; // the entry's own, when it exists
  std::wstring path() const;
  bool isDirectory() const;
  bool isLink() const; // a reparse point: a symbolic link, a junction
};

// Turns DOS paths into Windows paths inside their drive. Each component is
// looked up by the system (without regard to case) and must then be the
// entry's own name: a name reached only through a short alias the system
// made for a longer one ("NOTES~1.MAR") is no name here, as it is none on
// the other backends. Links in the path are followed by the system; what an
// open reaches is checked afterwards (insideDrive).
class WindowsPaths {
public:
  WindowsPaths(DriveMap drives, Location current);

  const Location &current() const { return current_; }

  // 0 or a DOS error number. The entry of the last component; an entry
  // that is not there yet is no error.
  int locateEntry(std::string_view dosPath, HostEntry &entry) const;
  // The directory the whole path names, in long form.
  int resolveDirectory(std::string_view dosPath, std::wstring &directory,
                       const Drive *&drive) const;
  // 0 when what handle has open lies inside the drive, DOS_OUTSIDE_DRIVE
  // when a link led it out, another DOS error when that cannot be told.
  int insideDrive(void *handle, const Drive &drive) const;

  // The full upper-case form of a DOS path ("C:\VRQ\GEN\VRQTEXT").
  std::optional<std::string> fullPath(std::string_view dosPath) const;

private:
  const Drive *drive(char letter) const;
  int walk(std::string_view dosPath, bool wholePath, HostEntry &entry) const;

  DriveMap drives_;
  Location current_;
};

} // namespace dizivav
