#include "driver/Commands.h"

namespace dizivav {

void endCommand(Console &console, int status) {
  if (!console.deliverMessages()) {
    console.writeError("Error encountered writing to the standard output\n");
    console.endProgram(1);
  }
  console.endProgram(status);
}

} // namespace dizivav
