#pragma once

#include "platform/Console.h"

namespace dizivav {

// Has the end of the run tell the operator on console of each file it could
// not delete: "Error encountered deleting TMP1.$$$", "Error encountered
// deleting the new copy of VRQTEXT.FR$". Given before anything is enrolled.
void tellLeftoversOn(Console &console);

} // namespace dizivav
