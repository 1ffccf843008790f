#include "platform/Console.h"

#include "platform/PrintableText.h"

#include <string>

namespace dizivav {

void Console::writeNumber(long long value) { write(std::to_string(value)); }

void Console::writeUnsigned(unsigned long long value) {
  write(std::to_string(value));
}

void Console::writeData(std::string_view dosText) {
  write(printable(dosText, Stream::Output));
}

void Console::writeHostText(std::string_view hostText) {
  write(printableHostText(hostText));
}

std::string Console::printable(std::string_view dosText, Stream stream) const {
  return printableDosText(dosText, showsGlyphs(stream));
}

} // namespace dizivav
