#pragma once

#include "platform/Console.h"

#include <cstddef>

namespace dizivav {

// A failed allocation anywhere in the program ends it as a failed buffer
// allocation does: "\r\nError encountered allocating " size " bytes\a\n",
// status 1, through the console's one way out, never an uncaught exception
// or an abort. The program's operator new reports its failures here.

// From now on failures end the program through console; a reserve is set
// aside so that the ending has the memory it needs. Null forgets it.
void endOnAllocationFailure(Console *console);

// A request of size bytes could not be met: ends the program through the
// registered console, or throws std::bad_alloc when none is registered.
[[noreturn]] void allocationFailed(std::size_t size);

} // namespace dizivav
