#pragma once

// Plain models of the rules the fuzz targets hold the program to, written
// from the rules themselves and sharing no code with what they check.

#include "platform/Cp437.h"
#include "recordfile/TextRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav::fuzz {

// Prints what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void fault(const std::string &what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The message is only put together when the condition fails.
#define DIZIVAV_REQUIRE(condition, what)                                       \
  do {                                                                         \
    if (!(condition))                                                          \
      ::dizivav::fuzz::fault(what);                                            \
  } while (false)

// The bytes of text as C string literal text, for messages.
inline std::string shown(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= ' ' && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}

// --- Leading number ---------------------------------------------------------

// The number at the start of text, exactly, up to CAP.
struct ReferenceNumber {
  static constexpr std::uint64_t CAP = 1'000'000'000'000'000ULL;
  bool negative = false;
  std::uint64_t magnitude = 0; // at most CAP
};

inline ReferenceNumber referenceLeadingNumber(std::string_view text) {
  ReferenceNumber number;
  std::size_t i = 0;
  auto skipped = [](unsigned char c) {
    return c == ' ' || c == '\t' || (c >= 10 && c <= 13);
  };
  while (i < text.size() && skipped(static_cast<unsigned char>(text[i])))
    ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    number.negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number.magnitude = number.magnitude * 10 + (text[i] - '0');
    if (number.magnitude > ReferenceNumber::CAP)
      number.magnitude = ReferenceNumber::CAP;
  }
  return number;
}

// What the program may answer for a number: the value itself while it is
// of a sane size; beyond that only something at least as far out, with its
// sign, so that it can never pass for a record number.
inline bool agrees(std::int64_t got, const ReferenceNumber &want) {
  constexpr std::uint64_t EXACT = 1'000'000'000'000ULL;
  std::uint64_t magnitude = got < 0 ? 0 - static_cast<std::uint64_t>(got)
                                    : static_cast<std::uint64_t>(got);
  if (want.magnitude < EXACT)
    return magnitude == want.magnitude &&
           (got < 0) == (want.negative && want.magnitude != 0);
  return magnitude >= EXACT && (got < 0) == want.negative;
}

// A record number that selects a record of a file of count records: from
// 1 up to the last whole record, within 16 bits.
inline bool selectsRecord(const ReferenceNumber &n, std::size_t count) {
  return !n.negative && n.magnitude >= 1 && n.magnitude < count &&
         n.magnitude <= 32767;
}

// --- Text mode --------------------------------------------------------------

constexpr char CTRL_Z = 26;

// What a text-mode read delivers of raw bytes: every carriage return
// dropped, nothing from the first Ctrl-Z on.
inline std::string textModeData(std::string_view raw) {
  std::string data;
  for (char c : raw) {
    if (c == CTRL_Z)
      break;
    if (c != '\r')
      data += c;
  }
  return data;
}

// What a text-mode write puts in the file: each line feed as CR LF.
inline std::string textModeWritten(std::string_view data) {
  std::string raw;
  for (char c : data) {
    if (c == '\n')
      raw += '\r';
    raw += c;
  }
  return raw;
}

// The length of the next line a line read of the given buffer size takes
// from data at offset: up to and including the first line feed, at most
// size - 1 characters.
inline std::size_t lineLength(std::string_view data, std::size_t offset,
                              std::size_t size) {
  std::size_t limit = std::min(size - 1, data.size() - offset);
  std::size_t lineFeed = data.substr(offset, limit).find('\n');
  return lineFeed == std::string_view::npos ? limit : lineFeed + 1;
}

// --- Records and list lines -------------------------------------------------

// A record as a list line or a file reference leaves it: attribute byte and
// the text cut at its first line feed, to 79 characters, padded with spaces.
inline std::string recordOf(char attribute, std::string_view text) {
  text = text.substr(0, text.find('\n'));
  text = text.substr(0, RECORD_TEXT_WIDTH);
  std::string record(RECORD_SIZE, ' ');
  record[0] = attribute;
  record.replace(1, text.size(), text);
  return record;
}

// One record write the model predicts.
struct RecordWrite {
  std::size_t record;
  std::string bytes; // RECORD_SIZE of them
};

// The list-file pass on a text file of count records: the writes of the
// lines in order, and whether a line ends the run with a failure.
struct ListModel {
  std::vector<RecordWrite> writes;
  bool fails = false;
};

// One list line's fields (without its line feed) applied to the model;
// false when the run stops.
inline bool referenceListLine(ListModel &model, std::string_view fields,
                              std::size_t count) {
  ReferenceNumber n = referenceLeadingNumber(fields);
  if (!selectsRecord(n, count) || fields.size() < 5) {
    model.fails = true;
    return false;
  }
  model.writes.push_back(
      {static_cast<std::size_t>(n.magnitude),
       recordOf(fields[4],
                fields.substr(std::min<std::size_t>(6, fields.size())))});
  return true;
}

// The code page 437 form of UTF-8 text: ASCII as itself, every other
// character as the byte the glyph table draws it with; false for a
// character the table lacks and for bytes that are no strict UTF-8.
inline bool referenceDosText(std::string_view utf8, std::string &dos) {
  dos.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      dos += utf8[i++];
      continue;
    }
    std::size_t length = lead >= 0xF0   ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    if (length == 0 || i + length > utf8.size())
      return false;
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80)
        return false;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < LEAST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return false;
    int byte = -1;
    for (int b = 1; b < 256 && byte < 0; ++b)
      if (cp437ToUnicode(static_cast<unsigned char>(b)) == c)
        byte = b;
    if (byte < 0)
      return false;
    dos += static_cast<char>(byte);
    i += length;
  }
  return true;
}

// A list file that begins with the UTF-8 byte order mark: whole lines, each
// converted before any is applied. A line feed that a glyph stands for is
// data: it ends no line.
inline ListModel referenceUtf8ListPass(std::string_view data,
                                       std::size_t count) {
  ListModel model;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = data.find('\n', at);
    std::string_view line =
        data.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? data.size() : end + 1;
    std::string dos;
    if (!referenceDosText(line, dos)) {
      model.fails = true; // and nothing is written
      return model;
    }
    lines.push_back(dos.substr(0, dos.find('\0')));
  }
  for (const std::string &line : lines)
    if (!referenceListLine(model, line, count))
      return model;
  return model;
}

inline ListModel referenceListPass(std::string_view listFile,
                                   std::size_t count) {
  constexpr std::size_t LINE_BUFFER = 120;
  ListModel model;
  std::string data = textModeData(listFile);
  if (std::string_view(data).starts_with("\xEF\xBB\xBF"))
    return referenceUtf8ListPass(std::string_view(data).substr(3), count);
  for (std::size_t at = 0; at < data.size();) {
    std::size_t length = lineLength(data, at, LINE_BUFFER);
    // The line is a string: a zero byte ends it.
    std::string_view piece(data.data() + at, length);
    std::string_view line = piece.substr(0, piece.find('\0'));
    at += length;
    // The rest of a longer line is no line of its own.
    if (length == LINE_BUFFER - 1 && piece.back() != '\n')
      while (at < data.size()) {
        std::size_t rest = lineLength(data, at, LINE_BUFFER);
        at += rest;
        if (data[at - 1] == '\n')
          break;
      }
    if (!referenceListLine(model, line.substr(0, line.find('\n')), count))
      return model;
  }
  return model;
}

// The text file after the first k writes.
inline std::string applied(std::string text,
                           const std::vector<RecordWrite> &writes,
                           std::size_t k) {
  for (std::size_t i = 0; i < k && i < writes.size(); ++i)
    text.replace(writes[i].record * RECORD_SIZE, RECORD_SIZE, writes[i].bytes);
  return text;
}

} // namespace dizivav::fuzz
