#pragma once

#include "platform/DosName.h"
#include "platform/FileSystemTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// The DOS rule of what a directory search lists of the ordinary files it
// meets: a file with an 8.3 name when the wildcard matches it, in upper
// case; one without, under its host name, only when the wildcard matches
// every name.
class SearchFilter {
public:
  explicit SearchFilter(std::string_view wildcard)
      : wildcard_(wildcard), everyName_(matchesEveryName(wildcard)) {}

  // A file of the directory: dosName is its name as DOS spells it (empty
  // when it has none), hostName() what the host calls it, asked for only
  // when that is what is listed.
  template <typename HostName>
  void offer(std::string_view dosName, HostName &&hostName, bool outsideDrive) {
    if (isDosName(dosName)) {
      if (matchesDosPattern(dosName, wildcard_))
        listed_.push_back({toUpperDos(dosName), true, outsideDrive});
    } else if (everyName_) {
      listed_.push_back({hostName(), false, outsideDrive});
    }
  }

  // What the search lists, in name order; empty when it found nothing,
  // which is DOS_FILE_NOT_FOUND.
  std::vector<DirectoryEntry> listed();

private:
  std::string wildcard_;
  bool everyName_;
  std::vector<DirectoryEntry> listed_;
};

} // namespace dizivav
