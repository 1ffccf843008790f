#include "driver/ListLineScanner.h"

#include "driver/ListLine.h"
#include "platform/Cp437.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dizivav {

namespace {

// The longest UTF-8 sequence: what a character's reading looks ahead at.
constexpr std::size_t LOOK_AHEAD = 4;

bool isAsciiLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// latin1Letter's rule for one byte, without its neighbours.
bool mayBeLatin1Letter(unsigned char byte) {
  return byte >= 0xC0 && byte != 0xD7 && byte != 0xF7 && byte != 0xE1 &&
         byte != 0xE6;
}

bool isHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Eight bytes from 0x20 to 0x7E, told without a branch for each.
bool allPrintable(const char *bytes) {
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  constexpr std::uint64_t HIGHS = 0x8080808080808080u;
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, 8);
  std::uint64_t below = (x - ONES * 0x20) & ~x & HIGHS; // a byte < 0x20
  std::uint64_t y = x ^ (ONES * 0x7F);
  std::uint64_t del = (y - ONES) & ~y & HIGHS; // a byte == 0x7F
  return ((x & HIGHS) | below | del) == 0;
}

} // namespace

ListLineScanner::ListLineScanner(ListEncoding encoding, std::size_t rawKept,
                                 FormSink onForm, ControlSink onControl)
    : encoding_(encoding), rawKept_(rawKept), onForm_(std::move(onForm)),
      onControl_(std::move(onControl)) {}

void ListLineScanner::feed(std::string_view piece) {
  if (raw_.size() < rawKept_)
    raw_.append(piece.substr(0, rawKept_ - raw_.size()));
  if (pending_.empty() && piece.size() >= LOOK_AHEAD) {
    // The common case: nothing held back from the last piece.
    std::size_t used = scan(piece, piece.size() - (LOOK_AHEAD - 1));
    pending_.assign(piece.substr(used));
    return;
  }
  pending_.append(piece);
  if (pending_.size() < LOOK_AHEAD)
    return;
  std::size_t used = scan(pending_, pending_.size() - (LOOK_AHEAD - 1));
  pending_.erase(0, used);
}

void ListLineScanner::finish() {
  scan(pending_, pending_.size());
  pending_.clear();
}

std::size_t ListLineScanner::scan(std::string_view bytes, std::size_t upTo) {
  if (encoding_ == ListEncoding::Dos) {
    scanDos(bytes, upTo);
    return upTo;
  }
  std::size_t at = 0;
  while (at < upTo) {
    // ASCII is itself in DOS text, taken a run at a time.
    std::size_t end = at;
    while (end < upTo && !isHigh(bytes[end]))
      ++end;
    if (end != at) {
      takeRun(bytes.substr(at, end - at));
      at = end;
      continue;
    }
    at += takeUtf8Character(bytes.substr(at));
  }
  return at;
}

// Characters of the text a run takes, none of them in a UTF-8 sequence.
void ListLineScanner::takeRun(std::string_view run) {
  std::size_t first = characters_;
  characters_ += run.size();
  if (nulSeen_)
    return;
  if (const void *nul = std::memchr(run.data(), '\0', run.size())) {
    run = run.substr(0, static_cast<const char *>(nul) - run.data());
    nulSeen_ = true;
    lengthAtNul_ = first + run.size();
  }
  if (first >= LIST_LINE_READ)
    return;
  run = run.substr(0, LIST_LINE_READ - first);
  taken_.append(run);
  if (controlSeen_)
    return;
  // The separator is dropped, whatever it is.
  std::size_t from =
      first < ATTRIBUTE_POSITION ? ATTRIBUTE_POSITION - first : 0;
  for (std::size_t i = from; i < run.size(); ++i) {
    // Eight bytes at a time while each is printable ASCII.
    while (i + 8 <= run.size() && allPrintable(run.data() + i))
      i += 8;
    if (i >= run.size())
      break;
    auto byte = static_cast<unsigned char>(run[i]);
    if (byte - 0x20u < 0x5Fu || byte > 0x7F || first + i == TEXT_POSITION - 1)
      continue;
    controlSeen_ = true;
    if (onControl_)
      onControl_({first + i, run[i]});
    return;
  }
}

// DOS text: a run takes only the line's first read, up to a zero byte; the
// length runs to a zero byte; only bytes above 0x7F tell UTF-8 or Latin-1.
void ListLineScanner::scanDos(std::string_view bytes, std::size_t upTo) {
  std::size_t first = bytes_;
  bytes_ += upTo;
  std::string_view part = bytes.substr(0, upTo);
  if (first < LIST_LINE_READ) {
    std::string_view start = part.substr(0, LIST_LINE_READ - first);
    takeRun(start);
    std::size_t rest = part.size() - start.size();
    characters_ += rest;
    if (!nulSeen_ && rest != 0)
      if (const void *nul =
              std::memchr(part.data() + start.size(), '\0', rest)) {
        nulSeen_ = true;
        lengthAtNul_ = first + (static_cast<const char *>(nul) - part.data());
      }
  } else {
    characters_ += part.size();
    if (!nulSeen_)
      if (const void *nul = std::memchr(part.data(), '\0', part.size())) {
        nulSeen_ = true;
        lengthAtNul_ = first + (static_cast<const char *>(nul) - part.data());
      }
  }
  for (std::size_t i = 0; i < upTo; ++i) {
    // Eight bytes at a time while none is above 0x7F.
    while (i + 8 <= upTo) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, bytes.data() + i, 8);
      if ((eight & 0x8080808080808080u) != 0)
        break;
      i += 8;
    }
    if (i >= upTo)
      break;
    if (!isHigh(bytes[i]))
      continue;
    std::size_t position = first + i;
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (position >= sequenceEnd_ && !invalidUtf8_) {
      char32_t character = 0;
      std::size_t length = utf8Sequence(bytes.substr(i), character);
      if (length == 0) {
        invalidUtf8_ = true;
      } else {
        if (!sawSequence_) {
          firstSequenceAt_ = position;
          firstSequence_ = std::string(bytes.substr(i, length));
        }
        sawSequence_ = true;
        sequenceEnd_ = position + length;
      }
    }
    int before = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : previous_;
    if (!latin1At_ && mayBeLatin1Letter(byte) &&
        (isAsciiLetter(before) ||
         (i + 1 < bytes.size() && isAsciiLetter(bytes[i + 1])))) {
      latin1At_ = position;
      latin1Byte_ = bytes[i];
    }
  }
  if (upTo != 0)
    previous_ = static_cast<unsigned char>(bytes[upTo - 1]);
}

std::size_t ListLineScanner::takeUtf8Character(std::string_view rest) {
  char32_t character = 0;
  std::size_t length = std::max<std::size_t>(utf8Sequence(rest, character), 1);
  bytes_ += length;
  std::string one;
  NoDosForm form;
  if (dosFromUtf8(rest.substr(0, length), one, form)) {
    takeRun(one);
    return length;
  }
  form.position = characters_ + 1;
  takeRun("?");
  if (onForm_)
    onForm_(std::move(form));
  return length;
}

} // namespace dizivav
