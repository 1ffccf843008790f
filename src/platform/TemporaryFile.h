#pragma once

#include "platform/DosName.h"

#include <string>

namespace dizivav {

// What a try at making a temporary file gives when its name is taken.
inline constexpr int NAME_TAKEN = -2;

// Makes the first free temporary file, from "TMP1.$$$" on. Names that
// taken(name) knows of are passed over without a try; create(name) makes
// the file exclusively: its descriptor, -1 when that fails, or NAME_TAKEN
// when the name was taken since. name holds the name tried last, for the
// messages. The descriptor, -1, or NAME_TAKEN when every name is taken.
template <typename Taken, typename Create>
int createFirstFreeTemporary(std::string &name, Taken &&taken,
                             Create &&create) {
  for (int n = 1; n <= LAST_TEMPORARY_NUMBER; ++n) {
    name = temporaryName(n);
    if (taken(name))
      continue;
    int fd = create(name);
    if (fd != NAME_TAKEN)
      return fd;
  }
  return NAME_TAKEN;
}

} // namespace dizivav
