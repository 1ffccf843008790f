/*
 * Hands over the directory entries gathered, sorted by name and moved out rather than copied.
 */
#include "platform/SearchFilter.h"

#include <utility>

namespace dizivav {

std::vector<DirectoryEntry> SearchFilter::listed() {
  sortByName(listed_);
  return std::move(listed_);
}

} // namespace dizivav
