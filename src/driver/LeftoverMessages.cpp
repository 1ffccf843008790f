/*
 * Registers a callback that writes one message for each leftover it is handed; it holds the
 * console by reference, so the console must outlive its calls.
 */
#include "driver/LeftoverMessages.h"

namespace dizivav {

void tellLeftoversOn(Console &console) {
  console.endOfRun().tellWith([&console](const Leftover &left) {
    switch (left.kind) {
    case Leftover::Kind::Temporary:
      console.write("\r\nError encountered deleting ");
      console.writeData(left.name);
      return;
    case Leftover::Kind::NewCopy:
      console.write("\r\nError encountered deleting the new copy of ");
      console.write(left.name);
      return;
    }
  });
}

} // namespace dizivav
