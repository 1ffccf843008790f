#pragma once

#include "platform/File.h"

#include <utility>

namespace dizivav {

// A replacement made of a backend's ordinary open file (Open), which does
// its reading and writing; the backend adds only the commit and the
// discard. Closed only by one of those.
template <typename Open> class ReplacementOver : public ReplacementIo {
public:
  template <typename... Arguments>
  explicit ReplacementOver(int &lastError, Arguments &&...arguments)
      : ReplacementIo(lastError),
        file_(lastError, std::forward<Arguments>(arguments)...) {}

  long readAt(std::int64_t offset, char *bytes, std::size_t size) override {
    return file_.readAt(offset, bytes, size);
  }
  long writeAt(std::int64_t offset, const char *bytes,
               std::size_t size) override {
    return file_.writeAt(offset, bytes, size);
  }
  std::int64_t length() override { return file_.length(); }
  int sync() override { return file_.sync(); }
  int close() override { return discard(); }
  FileIdentity identity() override { return file_.identity(); }

protected:
  Open file_;
};

} // namespace dizivav
