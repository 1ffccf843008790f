/*
 * Gives each DOS error number its short English text for messages, in a single switch.
 */
#include "platform/DosError.h"

namespace dizivav {

// The view returned points at a string literal, so it stays valid for the whole run and the caller
// need not copy it.
std::string_view errorDescription(int dosError) {
  switch (dosError) {
  case DOS_INVALID_FUNCTION:
    return "Invalid function";
  case DOS_FILE_NOT_FOUND:
    return "No such file or directory";
  case DOS_TOO_MANY_OPEN_FILES:
    return "Too many open files";
  case DOS_ACCESS_DENIED:
    return "Permission denied";
  case DOS_BAD_HANDLE:
    return "Bad file number";
  case DOS_NOT_ENOUGH_MEMORY:
    return "Not enough memory";
  // This text, like some others here, speaks of what the error means in this program rather than
  // giving DOS's general wording.
  case DOS_INVALID_DATA:
    return "Not a file of this program's making";
  case DOS_OUTSIDE_DRIVE:
    return "Link leads out of the drive";
  case DOS_WRITE_PROTECTED:
    return "Write protected";
  case DOS_DRIVE_NOT_READY:
    return "Drive not ready";
  case DOS_SEEK_ERROR:
    return "Seek error";
  case DOS_GENERAL_FAILURE:
    return "General failure";
  case DOS_LOCK_VIOLATION:
    return "Lock violation";
  case DOS_SHARING_BUFFER_EXCEEDED:
    return "Share locks of an unknown layout";
  case DOS_WRITE_FAULT:
    return "Write fault";
  case DOS_READ_FAULT:
    return "Read fault";
  case DOS_DISK_FULL:
    return "No space left on device";
  case DOS_FILE_EXISTS:
    return "File exists";
  case DOS_CANNOT_MAKE:
    return "Cannot make directory entry";
  case DOS_FILE_TOO_LARGE:
    return "File too large";
  // A number without a case still gets a text, so a caller can put the result into a message
  // without testing it.
  default:
    return "Unknown error";
  }
}

} // namespace dizivav
