#pragma once

#include "platform/ScreenModel.h"

#include <string>

namespace dizivav {

// Appends the VT/ANSI bytes that bring a terminal showing `shown` (its
// cursor where shown's is, when cursorKnown) to what `model` holds, in one
// frame: first the model's events in their order (a clear; a scroll, with
// the lost row drawn on the top row before it goes, so that the terminal's
// scrollback gets what drawing each line in turn would have given it), then
// the cells that differ, bells, and the cursor. Cells are drawn as their
// code page 437 glyphs in UTF-8; UNKNOWN cells of the model are left as the
// terminal has them. Afterwards shown equals model.
void renderFrame(ScreenModel &shown, bool cursorKnown, ScreenModel &model,
                 int bells, std::string &out);

} // namespace dizivav
