#pragma once

#include <cstddef>

namespace dizivav {

// Where a backend writes a slow reader's bytes behind the run (a terminal,
// a pipe): take hands bytes over and returns while the reader has not yet
// read them; they reach it in order, and nothing is lost.
class OutputQueue {
public:
  virtual ~OutputQueue() = default;

  // Hands the bytes over, waiting only while the queue is full: how many
  // it took, fewer than size once a write was refused (from then on every
  // byte is dropped) or when an ending signal cut the wait short (its
  // ending writes the queue out, then what was not taken). lines tells
  // message lines, of which a backend may leave out those that no one
  // could see, from data, of which every byte goes out.
  virtual std::size_t take(const char *data, std::size_t size, bool lines) = 0;
  // Waits until every byte handed over is written: false when a write was
  // refused or an ending signal cut the wait short.
  virtual bool drain() = 0;
  // True once a write was refused.
  virtual bool refused() const = 0;
  // True while some byte handed over is not yet written.
  virtual bool behind() const = 0;
};

} // namespace dizivav
