#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dizivav {

// DOS text mode, the same for files and for the devices messages reach.

// Ends the data of a file read in text mode.
inline constexpr char CTRL_Z = 26;

// Appends text with each line feed as carriage return + line feed.
void appendWithCrLf(std::string &out, std::string_view text);
std::string withCrLf(std::string_view text);

// What one byte of a file is to a text-mode reader.
enum class TextByte { Kept, Dropped, EndOfData };
constexpr TextByte textByte(char c) {
  return c == '\r'     ? TextByte::Dropped
         : c == CTRL_Z ? TextByte::EndOfData
                       : TextByte::Kept;
}

// Turns bytes read from a file into text-mode data, in place: carriage
// returns are dropped wherever they stand, and a Ctrl-Z ends the data (ended
// is set; the bytes after it are not data). The number of bytes kept.
std::size_t keepTextData(char *bytes, std::size_t size, bool &ended);

} // namespace dizivav
