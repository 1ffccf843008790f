#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace dizivav {

// What the real backends' freeMemory() reports: a fixed budget, so that
// memory use stays flat however large the input is.
inline constexpr std::size_t FREE_MEMORY_BUDGET = 65536;

enum class FileMode { Binary, Text };

// What an open may do with its file.
enum class FileAccess { Read, Write, ReadWrite };
constexpr bool mayRead(FileAccess a) { return a != FileAccess::Write; }
constexpr bool mayWrite(FileAccess a) { return a != FileAccess::Read; }

// The current directory's drive when no setting maps it and the host's
// rules guessed the folder it stands for: the references a run writes lead
// there, so the operator is told.
struct DriveGuess {
  char letter = 'C';
  std::string hostFolder; // as the host names it
  std::string variable;   // the setting that maps the letter
};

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

} // namespace dizivav
