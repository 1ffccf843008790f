// The backends the conformance rows run on. A backend joins by bringing a
// world and a line here.

#include "World.h"

namespace dizivav::conformance {

std::unique_ptr<World> makeFakeWorld();
#ifdef DIZIVAV_BACKEND_WINDOWS
std::unique_ptr<World> makeWindowsWorld();

std::vector<Backend> backends() {
  return {{"Fake", makeFakeWorld}, {"Windows", makeWindowsWorld}};
}
#else
std::unique_ptr<World> makeUnixWorld();

std::vector<Backend> backends() {
  return {{"Fake", makeFakeWorld}, {"Unix", makeUnixWorld}};
}
#endif

} // namespace dizivav::conformance
