#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace dizivav {

// One keystroke taken from the bytes a terminal sent.
struct DecodedKey {
  // What readKey returns for it, one code per call: a character, 27 for ESC,
  // or 0 and a DOS scan code for an extended key. Empty for a sequence that
  // is no key (an unknown one, or a late cursor position report).
  std::vector<int> codes;
  // Bytes used; 0 when the bytes so far may still grow into a longer
  // sequence (decode again with more bytes, or with final once no more came).
  std::size_t consumed = 0;
};

// DOS scan codes of the extended keys the decoder knows.
namespace scan {
inline constexpr int F1 = 59, F10 = 68, F11 = 133, F12 = 134;
inline constexpr int HOME = 71, UP = 72, PAGE_UP = 73, LEFT = 75, RIGHT = 77;
inline constexpr int END = 79, DOWN = 80, PAGE_DOWN = 81, INSERT = 82;
inline constexpr int DELETE = 83, SHIFT_TAB = 15;
} // namespace scan

// Decodes the first keystroke of input. ESC followed by '[' or 'O' begins a
// VT/xterm sequence (arrows, Home, End, Insert, Delete, Page Up/Down, F1 to
// F12); ESC followed by anything else, or alone when final, is the ESC key.
// DEL (127) is backspace (8). UTF-8 characters become their code page 437
// byte, or '?' when it has none. Empty input gives nothing.
DecodedKey decodeKey(std::string_view input, bool final);

} // namespace dizivav
