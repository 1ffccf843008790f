#pragma once

#include "driver/ListFileEncoding.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// A list line's first control byte in the text a run takes: its position
// (from 0) and the byte.
struct ControlByte {
  std::size_t position = 0;
  char byte = 0;
};

// One list line read in pieces, in bounded memory however long it is: what
// the checks need of its start is kept (the first LIST_LINE_READ characters
// of the text a run takes), and the rest is counted and checked as it
// streams past. The same answers as the whole line would give.
class ListLineScanner {
public:
  // Each character of a UTF-8 line without a DOS form, in order; the first
  // control byte of the text a run takes (position 5 and on, the separator
  // aside).
  using FormSink = std::function<void(NoDosForm form)>;
  using ControlSink = std::function<void(ControlByte control)>;

  // rawKept: how many of the line's bytes as they stand to keep.
  ListLineScanner(ListEncoding encoding, std::size_t rawKept, FormSink onForm,
                  ControlSink onControl);

  // The line's next bytes (no line feed); then finish() once.
  void feed(std::string_view piece);
  void finish();

  // The start of the text a run takes: up to a zero byte, at most
  // LIST_LINE_READ characters, in DOS text.
  const std::string &taken() const { return taken_; }
  // The line's first rawKept bytes.
  const std::string &raw() const { return raw_; }
  // Characters before the first zero byte: of the whole line once finished.
  std::size_t length() const { return nulSeen_ ? lengthAtNul_ : characters_; }
  // DOS text only: the line holds UTF-8 sequences and nothing else above
  // 0x7F (once finished); where its first one stands, its bytes and
  // character; where a Latin-1 letter stands (latin1Letter's rule).
  bool looksLikeUtf8() const { return sawSequence_ && !invalidUtf8_; }
  std::size_t firstSequenceAt() const { return firstSequenceAt_; }
  const std::string &firstSequence() const { return firstSequence_; }
  std::optional<std::size_t> latin1At() const { return latin1At_; }
  char latin1Byte() const { return latin1Byte_; }

private:
  // Takes bytes[0, upTo): bytes beyond upTo are only looked ahead at. How
  // many it took (a UTF-8 sequence may reach past upTo).
  std::size_t scan(std::string_view bytes, std::size_t upTo);
  void scanDos(std::string_view bytes, std::size_t upTo);
  // One character of a UTF-8 line from the start of rest: its bytes.
  std::size_t takeUtf8Character(std::string_view rest);
  // DOS characters of the text a run takes.
  void takeRun(std::string_view run);

  ListEncoding encoding_;
  std::size_t rawKept_;
  FormSink onForm_;
  ControlSink onControl_;
  // Bytes not yet taken: a character's sequence, or the bytes its checks
  // look ahead at, may reach into the next piece.
  std::string pending_;
  std::string taken_;
  std::string raw_;
  std::size_t bytes_ = 0;      // taken so far
  std::size_t characters_ = 0; // taken so far
  bool nulSeen_ = false;
  std::size_t lengthAtNul_ = 0;
  bool controlSeen_ = false;
  int previous_ = -1;           // the byte before, for the Latin-1 rule
  std::size_t sequenceEnd_ = 0; // past the last UTF-8 sequence read
  bool sawSequence_ = false;
  bool invalidUtf8_ = false;
  std::size_t firstSequenceAt_ = 0;
  std::string firstSequence_;
  std::optional<std::size_t> latin1At_;
  char latin1Byte_ = 0;
};

} // namespace dizivav
