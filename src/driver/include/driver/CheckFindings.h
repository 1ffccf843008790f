#pragma once

#include "driver/RunPreview.h"

#include <string>
#include <vector>

namespace dizivav {

// One thing a run would not do as written, and where.
struct Finding {
  std::string where; // "VRQLST.FRE line 3", or a language file's path
  std::string what;
  bool stops = false; // the run would stop there
};

// Every finding of a previewed run, in the order a run meets them: the list
// file's lines, then the language directory's files, the stop last.
std::vector<Finding> checkFindings(const RunPreview &preview);

} // namespace dizivav
