#pragma once

#include <vector>
#include <windows.h>

namespace dizivav {

// What readKey returns for one key event of the console input, one code per
// call: a character as its code page 437 byte ('?' when it has none), 27 for
// ESC, or 0 and the DOS scan code for an extended key, once for each repeat.
// A key's release, a key that is only a modifier and a key DOS has no code
// for give nothing.
//
// The scan code of the event is the DOS one for the keys of the PC keyboard
// (arrows 72, 75, 77, 80, F1 to F10 59 to 68, whether on the numeric pad or
// the separate block); F11 and F12 and the keys held with Shift, Ctrl or Alt
// get the codes the PC BIOS gives them (Alt+Q 0 16, Shift+F1 0 84, F11 0 133,
// Shift+Tab 0 15).
std::vector<int> dosKeyCodes(const KEY_EVENT_RECORD &key);

} // namespace dizivav
