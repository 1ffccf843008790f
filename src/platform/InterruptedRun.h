#pragma once

#include <string>
#include <string_view>

namespace dizivav {

// What the line of a run ended by an interrupt adds once records of the
// text file have changed: " VRQTEXT.FR$ holds VRQTEXT.FRE as it was."
std::string backupHoldsNote(std::string_view backupPath,
                            std::string_view textPath);

} // namespace dizivav
