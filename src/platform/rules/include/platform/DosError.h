#pragma once

#include <string_view>

namespace dizivav {

// The DOS error numbers this program gives and acts on, for every backend.
enum DosError : int {
  DOS_NO_ERROR = 0,
  DOS_INVALID_FUNCTION = 1,
  DOS_FILE_NOT_FOUND = 2,
  DOS_TOO_MANY_OPEN_FILES = 4,
  DOS_ACCESS_DENIED = 5,
  DOS_BAD_HANDLE = 6,
  DOS_NOT_ENOUGH_MEMORY = 8,
  // Something at one of the tool's own hidden names that the tool did not
  // make there (a link, a directory, a FIFO, another file's second name):
  // refused, never written through.
  DOS_INVALID_DATA = 13,
  // DOS's "not same device", for a name that is a link leading out of its
  // drive: the file is refused, never looked for outside.
  DOS_OUTSIDE_DRIVE = 17,
  // A read-only file system: it never clears, so nothing waits for it.
  DOS_WRITE_PROTECTED = 19,
  // A drive that stopped answering: a network or user-space file system
  // gone away.
  DOS_DRIVE_NOT_READY = 21,
  DOS_SEEK_ERROR = 25,
  DOS_WRITE_FAULT = 29,
  DOS_READ_FAULT = 30,
  DOS_GENERAL_FAILURE = 31,
  // A lock call the file system refused for a reason of its own (a
  // deadlock found, no lock records left), not another open's hold.
  DOS_LOCK_VIOLATION = 33,
  // A DOS emulator's share locks found in a layout the tool does not know:
  // DOS's number for share state that it cannot keep.
  DOS_SHARING_BUFFER_EXCEEDED = 36,
  DOS_DISK_FULL = 39,
  DOS_FILE_EXISTS = 80,
  // DOS's "cannot make directory entry": a directory that takes no new file
  // from this user. Unlike a busy file it never clears, so nothing waits.
  DOS_CANNOT_MAKE = 82,
  // A write past the file-size limit. DOS has no number of its own for it;
  // this is the one its successors use.
  DOS_FILE_TOO_LARGE = 223,
};

// What a failed call was doing, for the errors DOS tells apart by direction.
enum class IoDirection { None, Read, Write };

// The description of a DOS error number: "No such file or directory" for 2,
// "Permission denied" for 5, one for every number the backends give, and
// "Unknown error" only for numbers no backend gives.
std::string_view errorDescription(int dosError);

} // namespace dizivav
