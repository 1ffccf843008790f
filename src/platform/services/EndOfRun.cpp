/*
 * Keeps pointers to the enrolled duties in order and, at the end of the run, carries them out
 * newest first; a duty that is moved keeps its place.
 */
#include "platform/EndOfRun.h"

#include <algorithm>

namespace dizivav {

EndOfRun::Duty::Duty(Duty &&other) noexcept { *this = std::move(other); }

EndOfRun::Duty &EndOfRun::Duty::operator=(Duty &&other) noexcept {
  if (this == &other)
    return *this;
  leave();
  // The moved-to object takes the other's place in the order.
  if (EndOfRun *registry = other.registry_) {
    std::replace(registry->duties_.begin(), registry->duties_.end(), &other,
                 this);
    registry_ = registry;
    other.registry_ = nullptr;
  }
  return *this;
}

void EndOfRun::Duty::enrol(EndOfRun &registry) {
  leave();
  registry.duties_.push_back(this);
  registry_ = &registry;
}

void EndOfRun::Duty::leave() {
  if (!registry_)
    return;
  auto &duties = registry_->duties_;
  duties.erase(std::remove(duties.begin(), duties.end(), this), duties.end());
  registry_ = nullptr;
}

void EndOfRun::run() {
  while (!duties_.empty()) {
    Duty *duty = duties_.back();
    // Taken off the list before atEnd, so that no duty is met twice; the list is looked at afresh
    // each pass, as atEnd may change it.
    duty->leave();
    std::optional<Leftover> left = duty->atEnd();
    if (left && teller_)
      teller_(*left);
  }
}

} // namespace dizivav
