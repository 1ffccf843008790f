#pragma once

#include <algorithm>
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

// The size of DOS's buffer for message output that goes to a file.
inline constexpr std::size_t MESSAGE_BLOCK_SIZE = 512;
// The size of the blocks a command's data (an export, a report) goes out
// in: no one waits on a line of it, and each write has its cost.
inline constexpr std::size_t DATA_BLOCK_SIZE = 64 * 1024;

// Adds text, each line feed as carriage return + line feed, to pending, the
// buffer of message output to a file, and calls full() each time it holds a
// whole block; full writes the block and empties pending.
template <typename Full>
void collectMessage(std::string &pending, std::string_view text, Full full) {
  for (char c : withCrLf(text)) {
    pending += c;
    if (pending.size() == MESSAGE_BLOCK_SIZE)
      full();
  }
}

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

// A text-mode read: readRaw(bytes, size) reads up to size raw bytes and
// gives their number, 0 at the end of the file or -1 on an error. Carriage
// returns are dropped, a Ctrl-Z sets ended, and nothing is read while it is
// set; a read of nothing but carriage returns reads on, so that 0 is only
// ever the end of the data. The number of bytes kept, 0 or -1.
template <typename ReadRaw>
long readTextData(ReadRaw &&readRaw, char *bytes, std::size_t size,
                  bool &ended) {
  while (!ended) {
    long n = readRaw(bytes, size);
    if (n <= 0)
      return n;
    std::size_t kept = keepTextData(bytes, static_cast<std::size_t>(n), ended);
    if (kept > 0)
      return static_cast<long>(kept);
  }
  return 0;
}

// A text-mode write in pieces of a bounded size: writeAll(data, size) is
// true when it wrote all of them. True when the whole text went out.
template <typename WriteAll>
bool writeWithCrLf(std::string_view text, WriteAll &&writeAll) {
  constexpr std::size_t PIECE = 4096; // bytes of text translated at a time
  std::string piece;
  piece.reserve(2 * std::min(text.size(), PIECE));
  for (std::size_t start = 0; start < text.size(); start += PIECE) {
    piece.clear();
    appendWithCrLf(piece, text.substr(start, PIECE));
    if (!writeAll(piece.data(), piece.size()))
      return false;
  }
  return true;
}

// Reads one text-mode line from a byte source: up to and including the next
// line feed, at most size - 1 bytes (size > 0), and terminates them.
// next() gives the next raw byte (0-255), -1 at the end of the data or -2 on
// a read error; a Ctrl-Z sets ended, and nothing is read while it is set.
// The number of bytes stored, or -1 on a read error.
template <typename NextByte>
long readTextLine(NextByte &&next, char *buffer, int size, bool &ended) {
  int count = 0;
  while (count < size - 1 && !ended) {
    int c = next();
    if (c == -2)
      return -1;
    if (c == -1)
      break;
    TextByte kind = textByte(static_cast<char>(c));
    if (kind == TextByte::Dropped)
      continue;
    if (kind == TextByte::EndOfData) {
      ended = true;
      break;
    }
    buffer[count++] = static_cast<char>(c);
    if (c == '\n')
      break;
  }
  buffer[count] = '\0';
  return count;
}

} // namespace dizivav
