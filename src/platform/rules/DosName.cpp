/*
 * Holds the rules for DOS names: which names are valid 8.3 names or devices, how a path splits
 * into drive, absolute flag and components, and how a pattern matches a name. Paths go through
 * parseDosPath, which checks each component with isDosName and stores it in upper case;
 * fullDosPath joins two such results. Patterns and names are compared in the fixed 11-character
 * form that fcbForm builds.
 */
#include "platform/DosName.h"

#include <algorithm>
#include <cstring>

namespace dizivav {

// Only a to z change; bytes from 0x80 up, such as accented letters of a code page, stay as they
// are.
char toUpperDos(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

std::string toUpperDos(std::string_view text) {
  std::string upper(text);
  for (char &c : upper)
    c = toUpperDos(c);
  return upper;
}

static bool isNameCharacter(char c) {
  // Without the cast, a signed char from 0x80 up would be negative and fail the next test. That
  // test also stops the zero byte, which strchr would otherwise find as the end of its string.
  auto byte = static_cast<unsigned char>(c);
  if (byte <= ' ' || byte == 0x7F)
    return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The split is at the first dot, so a second one lands in the extension and is refused there:
// "A.B.C" is no DOS name.
bool isDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3)
    return false;
  // A dot with nothing after it is refused here; parseDosPath takes such a dot off before it asks.
  if (dot != std::string_view::npos && extension.empty())
    return false;
  for (char c : base)
    if (!isNameCharacter(c))
      return false;
  for (char c : extension)
    if (!isNameCharacter(c))
      return false;
  return true;
}

// The extension does not matter: "nul.txt" names the device too.
bool isDosDeviceName(std::string_view name) {
  std::string base = toUpperDos(name.substr(0, name.find('.')));
  static constexpr std::string_view DEVICES[] = {"CON", "PRN", "AUX", "NUL",
                                                 "CLOCK$"};
  for (std::string_view device : DEVICES)
    if (base == device)
      return true;
  // COM1 to COM9 and LPT1 to LPT9 are devices; COM0 and COM10 are not.
  return base.size() == 4 &&
         (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

std::optional<DosPath> parseDosPath(std::string_view path) {
  DosPath parsed;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = toUpperDos(path[0]);
    if (letter < 'A' || letter > 'Z')
      return std::nullopt;
    parsed.letter = letter;
    path.remove_prefix(2);
  }
  // Tested after the drive prefix is gone, so "C:A.TXT" has a letter but is not absolute.
  parsed.absolute = !path.empty() && path[0] == '\\';
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos)
      end = path.size();
    std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".")
      continue;
    // Steps to a parent are not worked out; a path with one gives no result.
    if (component == "..")
      return std::nullopt;
    // "README." means "README". Only a lone dot at the end is dropped: "A.B." keeps its last dot
    // and fails the check below.
    if (component.size() > 1 && component.back() == '.' &&
        component.find('.') == component.size() - 1)
      component.remove_suffix(1);
    if (!isDosName(component))
      return std::nullopt;
    parsed.components.push_back(toUpperDos(component));
  }
  return parsed;
}

namespace {

// The 11-character FCB form: name padded to 8, extension padded to 3.
std::string fcbForm(std::string_view name) {
  std::string form(11, ' ');
  std::size_t dot = name.find('.');
  std::string_view halves[2] = {name.substr(0, dot),
                                dot == std::string_view::npos
                                    ? std::string_view()
                                    : name.substr(dot + 1)};
  const std::size_t offsets[2] = {0, 8}, widths[2] = {8, 3};
  for (int h = 0; h < 2; ++h)
    for (std::size_t i = 0; i < widths[h] && i < halves[h].size(); ++i) {
      if (halves[h][i] == '*') {
        std::fill_n(form.begin() + offsets[h] + i, widths[h] - i, '?');
        break;
      }
      form[offsets[h] + i] = halves[h][i];
    }
  return form;
}

} // namespace

// A question mark also matches the padding, so "A?.TXT" finds "A.TXT". A lone "*" leaves the
// extension blank and matches only names without one.
bool matchesDosPattern(std::string_view name, std::string_view pattern) {
  std::string n = fcbForm(toUpperDos(name)), p = fcbForm(toUpperDos(pattern));
  for (std::size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i])
      return false;
  return true;
}

// True for "*.*", but not for "*", whose extension is three blanks.
bool matchesEveryName(std::string_view pattern) {
  return fcbForm(pattern) == std::string(11, '?');
}

std::optional<std::string> fullDosPath(std::string_view currentDirectory,
                                       std::string_view path) {
  auto current = parseDosPath(currentDirectory);
  auto parsed = parseDosPath(path);
  if (!current || !parsed)
    return std::nullopt;
  char letter = parsed->letter ? parsed->letter : current->letter;
  std::string full{letter, ':'};
  // Only the current drive's directory is known, so a relative path on another drive starts at its
  // root: from C:\WORK, "C:A.TXT" gives C:\WORK\A.TXT and "D:A.TXT" gives D:\A.TXT.
  if (!parsed->absolute && letter == current->letter)
    for (const std::string &component : current->components)
      full += "\\" + component;
  for (const std::string &component : parsed->components)
    full += "\\" + component;
  return full;
}

// No backslash is doubled after a root such as "C:\"; an empty directory gives "\NAME".
std::string joinDosPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (joined.empty() || joined.back() != '\\')
    joined += '\\';
  joined += name;
  return joined;
}

// The result is a valid 8.3 name for n from 0 to 99999, where the base reaches eight characters.
std::string temporaryName(int n) { return "TMP" + std::to_string(n) + ".$$$"; }

std::pair<std::string_view, std::string_view>
splitSearchPattern(std::string_view pattern) {
  std::size_t split = pattern.find_last_of('\\');
  // Without a backslash the drive's colon ends the directory part: "C:*.TXT" gives "C:" and
  // "*.TXT". Both views point into pattern, which must outlive them.
  if (split == std::string_view::npos)
    split =
        pattern.size() >= 2 && pattern[1] == ':' ? 1 : std::string_view::npos;
  if (split == std::string_view::npos)
    return {std::string_view(), pattern};
  return {pattern.substr(0, split + 1), pattern.substr(split + 1)};
}

} // namespace dizivav
