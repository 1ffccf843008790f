#include "platform/Console.h"

#include <string>

namespace dizivav {

void Console::writeNumber(long long value) { write(std::to_string(value)); }

void Console::writeUnsigned(unsigned long long value) {
  write(std::to_string(value));
}

} // namespace dizivav
