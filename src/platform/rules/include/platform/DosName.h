#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dizivav {

// The DOS rules for names and paths, the same for every backend: pure
// functions, no system calls.

// Upper-cases the letters a to z only, as DOS does.
char toUpperDos(char c);
std::string toUpperDos(std::string_view text);

// True when name is a DOS 8.3 file name (apart from the case of its letters):
// one to eight name characters, optionally a dot and one to three more, none
// of them a blank, control character, path separator, wildcard or other
// character that DOS refuses in names.
bool isDosName(std::string_view name);

// True when DOS opens name as a device, whatever its extension and case:
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and CLOCK$ ("NUL.13",
// "con"). Such a name never names a file.
bool isDosDeviceName(std::string_view name);

// A DOS path taken apart.
struct DosPath {
  char letter = 0; // upper case; 0 when the path names none
  bool absolute = false;
  // Upper-case 8.3 names; empty components and "." are skipped, a trailing
  // dot without an extension is dropped ("VRQTEXT." is VRQTEXT).
  std::vector<std::string> components;
};

// Empty for a path with ".." (nothing may escape its drive) or with a
// component that is no 8.3 name; '/' is no separator.
std::optional<DosPath> parseDosPath(std::string_view path);

// True when the upper-case 8.3 name matches the DOS wildcard pattern
// the way DOS matches them: each half padded to 8 and 3 characters, '*'
// filling the rest of its half with '?', '?' matching any character.
// "*.*" matches every name; "*" only names without an extension.
bool matchesDosPattern(std::string_view name, std::string_view pattern);
// True for a pattern that matches every name ("*.*", "????????.???").
bool matchesEveryName(std::string_view pattern);

// The full upper-case form of path ("C:\VRQ\GEN\VRQTEXT") seen from the
// current directory given ("C:\VRQ\GEN", "C:\"): the same for every
// spelling of one name. Empty for a path that parses as none.
std::optional<std::string> fullDosPath(std::string_view currentDirectory,
                                       std::string_view path);
// directory + "\" + name, without doubling the backslash of a root ("C:\").
std::string joinDosPath(std::string_view directory, std::string_view name);

// A search pattern ("FRE\*.*", "C:*.*", "*.*") split into its directory part,
// with its trailing backslash ("FRE\", "C:", ""), and the wildcard after it.
std::pair<std::string_view, std::string_view>
splitSearchPattern(std::string_view pattern);

// The temporary file names, "TMP1.$$$" up to the last that is still 8.3.
inline constexpr int LAST_TEMPORARY_NUMBER = 99999;
std::string temporaryName(int n);

// What a try at making a temporary file came to.
enum class TemporaryTry { Made, Failed, NameTaken };

// Makes the first free temporary file, from "TMP1.$$$" on. Names that
// taken(name) knows of are passed over without a try; create(name) makes
// the file exclusively and says how that went, NameTaken when the name was
// taken since. name holds the name tried last, for the messages. Made,
// Failed, or NameTaken when every name is taken.
template <typename Taken, typename Create>
TemporaryTry createFirstFreeTemporary(std::string &name, Taken &&taken,
                                      Create &&create) {
  for (int n = 1; n <= LAST_TEMPORARY_NUMBER; ++n) {
    name = temporaryName(n);
    if (taken(name))
      continue;
    TemporaryTry tried = create(name);
    if (tried != TemporaryTry::NameTaken)
      return tried;
  }
  return TemporaryTry::NameTaken;
}

} // namespace dizivav
