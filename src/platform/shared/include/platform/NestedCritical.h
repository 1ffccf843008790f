#pragma once

#include "platform/InterruptCleanup.h"

#include <optional>

namespace dizivav {

// An InterruptCleanup::Critical taken by the first of nested begin calls
// and let go by the last end: for a device whose console nests its updates.
class NestedCritical {
public:
  void begin() {
    if (depth_++ == 0)
      held_.emplace();
  }
  void end() {
    if (--depth_ == 0)
      held_.reset();
  }

private:
  int depth_ = 0;
  std::optional<InterruptCleanup::Critical> held_;
};

} // namespace dizivav
