#include "platform/windows/ConsoleKeys.h"

#include "platform/Console.h"
#include "platform/Cp437.h"

#include <algorithm>

namespace dizivav {

namespace {

constexpr int SCAN_TAB = 15;
constexpr int SCAN_F1 = 59, SCAN_F10 = 68, SCAN_F11 = 87, SCAN_F12 = 88;
constexpr int SCAN_HOME = 71, SCAN_UP = 72, SCAN_PAGE_UP = 73, SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80;
constexpr int SCAN_PAGE_DOWN = 81, SCAN_INSERT = 82, SCAN_DELETE = 83;

enum class Held { None, Shift, Ctrl, Alt };

Held heldOf(DWORD state) {
  bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  // AltGr arrives as Ctrl + Alt: the character it makes is a plain one.
  if (alt && !ctrl)
    return Held::Alt;
  if (ctrl && !alt)
    return Held::Ctrl;
  if (state & SHIFT_PRESSED)
    return Held::Shift;
  return Held::None;
}

// The BIOS code of a function key: F1 to F10 and their Shift, Ctrl and Alt
// rows 84, 94 and 104 on; F11 and F12 133 on, in pairs per modifier.
int functionKey(int scan, Held held) {
  if (scan >= SCAN_F1 && scan <= SCAN_F10) {
    int index = scan - SCAN_F1;
    switch (held) {
    case Held::Shift:
      return 84 + index;
    case Held::Ctrl:
      return 94 + index;
    case Held::Alt:
      return 104 + index;
    default:
      return scan;
    }
  }
  int index = scan - SCAN_F11;
  switch (held) {
  case Held::Shift:
    return 135 + index;
  case Held::Ctrl:
    return 137 + index;
  case Held::Alt:
    return 139 + index;
  default:
    return 133 + index;
  }
}

// The BIOS code of a cursor key held with Ctrl; the scan code itself
// otherwise.
int cursorKey(int scan, Held held) {
  if (held != Held::Ctrl)
    return scan;
  switch (scan) {
  case SCAN_HOME:
    return 119;
  case SCAN_UP:
    return 141;
  case SCAN_PAGE_UP:
    return 132;
  case SCAN_LEFT:
    return 115;
  case SCAN_RIGHT:
    return 116;
  case SCAN_END:
    return 117;
  case SCAN_DOWN:
    return 145;
  case SCAN_PAGE_DOWN:
    return 118;
  case SCAN_INSERT:
    return 146;
  default: // SCAN_DELETE
    return 147;
  }
}

bool isModifier(WORD virtualKey) {
  switch (virtualKey) {
  case VK_SHIFT:
  case VK_CONTROL:
  case VK_MENU:
  case VK_LWIN:
  case VK_RWIN:
  case VK_CAPITAL:
  case VK_NUMLOCK:
  case VK_SCROLL:
    return true;
  default:
    return false;
  }
}

// The scan code of an extended key from its virtual key, for input made up
// without one; 0 for the others.
int scanOfVirtualKey(WORD virtualKey) {
  if (virtualKey >= VK_F1 && virtualKey <= VK_F10)
    return SCAN_F1 + (virtualKey - VK_F1);
  switch (virtualKey) {
  case VK_F11:
    return SCAN_F11;
  case VK_F12:
    return SCAN_F12;
  case VK_HOME:
    return SCAN_HOME;
  case VK_UP:
    return SCAN_UP;
  case VK_PRIOR:
    return SCAN_PAGE_UP;
  case VK_LEFT:
    return SCAN_LEFT;
  case VK_RIGHT:
    return SCAN_RIGHT;
  case VK_END:
    return SCAN_END;
  case VK_DOWN:
    return SCAN_DOWN;
  case VK_NEXT:
    return SCAN_PAGE_DOWN;
  case VK_INSERT:
    return SCAN_INSERT;
  case VK_DELETE:
    return SCAN_DELETE;
  default:
    return 0;
  }
}

// The codes of one press: empty for a key with no DOS code.
std::vector<int> pressCodes(const KEY_EVENT_RECORD &key) {
  int scan = key.wVirtualScanCode;
  if (scan == 0)
    scan = scanOfVirtualKey(key.wVirtualKeyCode);
  Held held = heldOf(key.dwControlKeyState);
  wchar_t character = key.uChar.UnicodeChar;
  if (isModifier(key.wVirtualKeyCode))
    return {};
  if ((scan >= SCAN_F1 && scan <= SCAN_F10) || scan == SCAN_F11 ||
      scan == SCAN_F12)
    return {0, functionKey(scan, held)};
  // The cursor block, and the numeric pad's keys when they make no digit.
  bool enhanced = key.dwControlKeyState & ENHANCED_KEY;
  if (scan >= SCAN_HOME && scan <= SCAN_DELETE && scan != 74 && scan != 76 &&
      scan != 78 && (enhanced || character == 0))
    return {0, cursorKey(scan, held)};
  // Some consoles (Wine's) give ESC with no character.
  if (character == 0x1B || key.wVirtualKeyCode == VK_ESCAPE)
    return {KEY_ESC};
  if (character == L'\t' && held == Held::Shift)
    return {0, SCAN_TAB};
  if (held == Held::Alt && scan != 0)
    return {0, scan}; // Alt + a key: its scan code alone
  if (character == 0)
    return {};
  // The second half of a surrogate pair: the first gave the '?' already.
  if (character >= 0xDC00 && character <= 0xDFFF)
    return {};
  // Enter, Backspace, Tab and the Ctrl letters are the control codes.
  if (character < 0x20 || character == 0x7F)
    return {character};
  int byte = cp437FromUnicode(static_cast<char32_t>(character));
  return {byte < 0 ? '?' : byte};
}

} // namespace

std::vector<int> dosKeyCodes(const KEY_EVENT_RECORD &key) {
  if (!key.bKeyDown)
    return {};
  std::vector<int> once = pressCodes(key);
  std::vector<int> codes;
  for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i)
    codes.insert(codes.end(), once.begin(), once.end());
  return codes;
}

} // namespace dizivav
