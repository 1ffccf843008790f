#include "driver/ListLineScanner.h"

#include "driver/ListLine.h"
#include "platform/Cp437.h"

#include <algorithm>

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

} // namespace

ListLineScanner::ListLineScanner(ListEncoding encoding, std::size_t rawKept,
                                 FormSink onForm, ControlSink onControl)
    : encoding_(encoding), rawKept_(rawKept), onForm_(std::move(onForm)),
      onControl_(std::move(onControl)) {}

void ListLineScanner::feed(std::string_view piece) {
  if (raw_.size() < rawKept_)
    raw_.append(piece.substr(0, rawKept_ - raw_.size()));
  pending_.append(piece);
  std::size_t at = 0;
  while (pending_.size() - at >= LOOK_AHEAD)
    at += encoding_ == ListEncoding::Dos ? stepDos(at) : stepUtf8(at);
  pending_.erase(0, at);
}

void ListLineScanner::finish() {
  std::size_t at = 0;
  while (at < pending_.size())
    at += encoding_ == ListEncoding::Dos ? stepDos(at) : stepUtf8(at);
  pending_.clear();
}

// One character of the text a run takes, as DOS text.
void ListLineScanner::take(char dos) {
  std::size_t position = characters_++;
  if (nulSeen_)
    return;
  if (dos == '\0') {
    nulSeen_ = true;
    lengthAtNul_ = position;
    return;
  }
  if (position < LIST_LINE_READ)
    taken_ += dos;
  auto byte = static_cast<unsigned char>(dos);
  // The separator is dropped, whatever it is.
  if (!controlSeen_ && position >= ATTRIBUTE_POSITION &&
      position != TEXT_POSITION - 1 && (byte < 0x20 || byte == 0x7F)) {
    controlSeen_ = true;
    if (onControl_)
      onControl_({position, dos});
  }
}

std::size_t ListLineScanner::stepDos(std::size_t at) {
  std::string_view rest = std::string_view(pending_).substr(at);
  auto byte = static_cast<unsigned char>(rest[0]);
  std::size_t position = bytes_++;
  // A run takes only a line's first read; the length runs to a zero byte.
  if (position < LIST_LINE_READ) {
    take(rest[0]);
  } else {
    ++characters_;
    if (!nulSeen_ && byte == 0) {
      nulSeen_ = true;
      lengthAtNul_ = position;
    }
  }
  if (skip_ != 0) {
    --skip_;
  } else if (byte >= 0x80 && !invalidUtf8_) {
    char32_t character = 0;
    std::size_t length = utf8Sequence(rest, character);
    if (length == 0) {
      invalidUtf8_ = true;
    } else {
      if (!sawSequence_) {
        firstSequenceAt_ = position;
        firstSequence_ = std::string(rest.substr(0, length));
      }
      sawSequence_ = true;
      skip_ = length - 1;
    }
  }
  if (!latin1At_ && mayBeLatin1Letter(byte) &&
      (isAsciiLetter(previous_) ||
       (rest.size() > 1 && isAsciiLetter(rest[1])))) {
    latin1At_ = position;
    latin1Byte_ = rest[0];
  }
  previous_ = byte;
  return 1;
}

std::size_t ListLineScanner::stepUtf8(std::size_t at) {
  std::string_view rest = std::string_view(pending_).substr(at);
  if (static_cast<unsigned char>(rest[0]) < 0x80) {
    // Control bytes typed as such are the bytes themselves.
    ++bytes_;
    take(rest[0]);
    return 1;
  }
  char32_t character = 0;
  std::size_t length = std::max<std::size_t>(utf8Sequence(rest, character), 1);
  bytes_ += length;
  std::string one;
  NoDosForm form;
  if (dosFromUtf8(rest.substr(0, length), one, form)) {
    take(one[0]);
    return length;
  }
  form.position = characters_ + 1;
  take('?');
  if (onForm_)
    onForm_(std::move(form));
  return length;
}

} // namespace dizivav
