#pragma once

#include "platform/DosError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// What the real backends' freeMemory() reports: a fixed budget, so that
// memory use stays flat however large the input is.
inline constexpr std::size_t FREE_MEMORY_BUDGET = 65536;

enum class FileMode { Binary, Text };

struct DirectoryEntry {
  // Upper-case 8.3 form, or the host's own name when it has no such form.
  std::string name;
  bool dosName = true;
  // A link that leads out of the drive: listed, so that it can be told, but
  // never to be opened.
  bool outsideDrive = false;
};

// The order in which every backend lists a directory: by name.
inline void sortByName(std::vector<DirectoryEntry> &entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry &a, const DirectoryEntry &b) {
              return a.name < b.name;
            });
}

// Zeroed memory of the size given: null when the size is 0 or the memory is
// not there.
inline std::unique_ptr<char[]> allocateZeroed(std::size_t size) {
  return std::unique_ptr<char[]>(size ? new (std::nothrow) char[size]()
                                      : nullptr);
}

// The DOS file system, as the rest of the program sees it. Paths use
// backslashes, an optional drive letter and 8.3 names, relative to the
// current directory. Operations that can fail return -1 (or false, or null)
// and leave their DOS error number for lastError().
class FileSystem {
public:
  virtual ~FileSystem() = default;

  // True when the path names an existing file. When false, lastError() is
  // DOS_FILE_NOT_FOUND unless the question itself failed.
  virtual bool exists(std::string_view path) = 0;

  // Read and write, binary, deny-all: fails with DOS_ACCESS_DENIED while
  // another open holds the file, then locks out every other open.
  virtual int openExclusiveUpdate(std::string_view path) = 0;
  // Read only, text mode, deny-none.
  virtual int openSharedRead(std::string_view path) = 0;
  // Write only, text mode, deny-all. A missing file is created as an ordinary
  // readable and writable file; an existing one is emptied once its lock is
  // held, never before.
  virtual int openExclusiveOutput(std::string_view path) = 0;
  // Write only, deny-all, on an existing file whose bytes it leaves alone:
  // holds the file against every other open while a replacement for it is
  // made. DOS_FILE_NOT_FOUND when there is no such file; a read-only file
  // refuses with DOS_ACCESS_DENIED.
  virtual int openExclusiveHold(std::string_view path) = 0;
  // A new, empty file beside path that takes path's place only through
  // commitReplacement: binary, write only, created exclusively without
  // following links, with the permission bits of the file open on modelFd
  // and never more. No DOS path names it meanwhile.
  virtual int createReplacement(std::string_view path, int modelFd) = 0;
  // Closes the replacement (a failed close is a write error), puts it in
  // the place of its path and hands the directory to stable storage. 0, or
  // -1 with the replacement deleted and the file at path as it was (unless
  // only the directory's sync failed).
  virtual int commitReplacement(int fd) = 0;
  // Closes and deletes a replacement that is not wanted; 0 or -1.
  virtual int discardReplacement(int fd) = 0;

  // The unfinished-run mark of the file at path: placed before the file's
  // first change and removed once all changes are on stable storage, so
  // that a later run sees a file left half-updated. backupPath names the
  // file that holds path as it was. The mark is no file a DOS path or a
  // directory search reaches; it is made new, never through anything at its
  // name, and is on stable storage before placing returns. A mark for the
  // same backup that an ended run left is taken over. 0 or -1.
  virtual int placeMark(std::string_view path, std::string_view backupPath) = 0;
  // 1 when the file carries the mark of a run that ended, 2 when a run that
  // is still going placed it, 0 when there is none, -1 when that cannot be
  // told or something else is at the mark's name (DOS_INVALID_DATA). Only
  // a mark as this program makes it, naming backupPath, is believed.
  virtual int findMark(std::string_view path, std::string_view backupPath) = 0;
  // 0 (also when there was no mark) or -1.
  virtual int removeMark(std::string_view path) = 0;

  // Creates the first free "TMP<n>.$$$" (n from 1) in the current directory
  // exclusively, as openExclusiveOutput would open it, and stores its name.
  // A name taken in any form (file, directory, link, in any case) is passed
  // over. On failure name holds the name it tried, for the messages.
  virtual int createTemporary(std::string &name) = 0;
  // Switches an open descriptor between text and binary translation.
  virtual void setMode(int fd, FileMode mode) = 0;

  // The DOS error number of the last failed operation.
  virtual int lastError() = 0;

  virtual std::int64_t fileLength(int fd) = 0;
  // Positions at offset bytes from the start; the new offset or -1.
  virtual std::int64_t seek(int fd, std::int64_t offset) = 0;
  // Bytes read (0 at the end of the data) or -1. In text mode carriage
  // returns are dropped and a Ctrl-Z byte ends the data for good.
  virtual long read(int fd, void *buffer, std::size_t size) = 0;
  // Bytes of the caller's data written, or -1. In text mode each line feed
  // is written as carriage return + line feed.
  virtual long write(int fd, const void *buffer, std::size_t size) = 0;
  // Hands the file's data to stable storage; 0 or -1.
  virtual int sync(int fd) = 0;
  virtual int close(int fd) = 0;

  // A buffered text stream in update mode over an open descriptor, for line
  // reads and string writes: a stream handle or -1.
  virtual int attachStream(int fd) = 0;
  // Reads up to and including the next line feed, at most size - 1 bytes,
  // and terminates them: the number of bytes stored, 0 at the end of the
  // data, -1 on a read error (so that a caller never takes a failing disk
  // for the end of its file).
  virtual long readLine(int stream, char *buffer, int size) = 0;
  // Bytes written or -1.
  virtual long writeText(int stream, std::string_view text) = 0;
  // Closes the stream and its descriptor; 0 or -1.
  virtual int closeStream(int stream) = 0;

  virtual int remove(std::string_view path) = 0;

  // "C:\VRQ\GEN", or "C:\" at a drive's root.
  virtual std::string currentDirectory() = 0;
  // The ordinary files that match pattern ("DIR\*.*"), read-only ones
  // included, without hidden or system files and subdirectories, sorted by
  // name. False, with DOS_FILE_NOT_FOUND, when nothing matches.
  virtual bool searchDirectory(std::string_view pattern,
                               std::vector<DirectoryEntry> &entries) = 0;

  // Bytes still available for allocation.
  virtual std::size_t freeMemory() = 0;
  // Null when the size is 0 or the memory is not there.
  virtual std::unique_ptr<char[]> allocate(std::size_t size) = 0;
};

} // namespace dizivav
