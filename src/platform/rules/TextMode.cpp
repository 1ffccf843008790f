#include "platform/TextMode.h"

namespace dizivav {

void appendWithCrLf(std::string &out, std::string_view text) {
  // A line at a time, not a byte at a time: the data commands write
  // megabytes through here.
  for (std::size_t from = 0; from < text.size();) {
    std::size_t feed = text.find('\n', from);
    if (feed == std::string_view::npos) {
      out.append(text.substr(from));
      break;
    }
    out.append(text.substr(from, feed - from));
    out += "\r\n";
    from = feed + 1;
  }
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  appendWithCrLf(out, text);
  return out;
}

std::size_t keepTextData(char *bytes, std::size_t size, bool &ended) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    TextByte kind = textByte(bytes[i]);
    if (kind == TextByte::EndOfData) {
      ended = true;
      break;
    }
    if (kind == TextByte::Kept)
      bytes[kept++] = bytes[i];
  }
  return kept;
}

} // namespace dizivav
