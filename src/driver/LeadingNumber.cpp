#include "driver/LeadingNumber.h"

namespace dizivav {

namespace {
// Far beyond any record number, small enough never to overflow.
constexpr std::int64_t SATURATION = 1'000'000'000'000;
} // namespace

std::int64_t leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' ||
                             (text[i] >= 10 && text[i] <= 13)))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < SATURATION)
      value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

} // namespace dizivav
