#include "platform/InterruptedRun.h"

namespace dizivav {

std::string backupHoldsNote(std::string_view backupPath,
                            std::string_view textPath) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
  // operator+ on these at -O3.
  std::string note = " ";
  note += backupPath;
  note += " holds ";
  note += textPath;
  note += " as it was.";
  return note;
}

} // namespace dizivav
