#pragma once

#include <string>
#include <string_view>

namespace dizivav {

// Upper-cases the letters a to z only, as DOS does.
char toUpperDos(char c);
std::string toUpperDos(std::string_view text);

// True when name is a DOS 8.3 file name (apart from the case of its letters):
// one to eight name characters, optionally a dot and one to three more, none
// of them a blank, control character, path separator, wildcard or other
// character that DOS refuses in names.
bool isDosName(std::string_view name);

} // namespace dizivav
