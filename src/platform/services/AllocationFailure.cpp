#include "platform/AllocationFailure.h"

#include <cstdlib>
#include <new>
#include <string>

namespace dizivav {

namespace {

// What the ending may need while the rest of memory is taken: the message,
// the frame, the end of the run's cleanup.
constexpr std::size_t ENDING_RESERVE = 256 * 1024;

Console *g_console = nullptr;
void *g_reserve = nullptr;
bool g_ending = false;

} // namespace

void endOnAllocationFailure(Console *console) {
  g_console = console;
  if (console && !g_reserve)
    g_reserve = std::malloc(ENDING_RESERVE);
  if (!console) {
    std::free(g_reserve);
    g_reserve = nullptr;
  }
}

void allocationFailed(std::size_t size) {
  // A failure inside the ending itself has nowhere further to go.
  if (!g_console || g_ending)
    throw std::bad_alloc();
  g_ending = true;
  std::free(g_reserve);
  g_reserve = nullptr;
  Console &console = *g_console;
  console.write("\r\nError encountered allocating ");
  console.writeUnsigned(size);
  console.write(" bytes\a\n");
  console.endProgram(1);
}

} // namespace dizivav
