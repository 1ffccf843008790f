// The backends the conformance rows run on. A backend joins by bringing a
// world and a line here.

#include "World.h"

namespace dizivav::conformance {

// The in-memory backend is nothing but the run itself: no process of its
// own, no signal, so nothing of it can be interrupted, and the interrupt
// rows are not made for it.

std::unique_ptr<World> makeFakeWorld();
#ifdef DIZIVAV_BACKEND_WINDOWS
std::unique_ptr<World> makeWindowsWorld();

std::vector<Backend> backends() {
  return {{"Fake", makeFakeWorld, false}, {"Windows", makeWindowsWorld}};
}
#else
std::unique_ptr<World> makeUnixWorld();

std::vector<Backend> backends() {
  return {{"Fake", makeFakeWorld, false}, {"Unix", makeUnixWorld}};
}
#endif

} // namespace dizivav::conformance
