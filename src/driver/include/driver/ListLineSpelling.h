#pragma once

#include "driver/ListFileEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dizivav {

// The list line that gives a record back exactly as it is, in the list
// file's encoding and without its line end; or, when no line can, why.
struct ListLineSpelling {
  std::string line;
  // Empty when the line restores the record byte for byte.
  std::string reason;
};

// record: the 80 bytes of record number.
ListLineSpelling spellListLine(std::int64_t number, std::string_view record,
                               ListEncoding encoding);

} // namespace dizivav
