#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// One % directive of a text the host program may fill in with values, as
// C's printf reads it.
struct PrintfDirective {
  std::size_t position = 0; // of its %, from 0
  std::string spelling;     // "%-5d", "%*s"
  // What it takes from the arguments, one entry per argument: "int" for a
  // * width or precision, then the conversion's kind ("d", "u", "f", "c",
  // "s", "p", "n", each with its length modifier: "ld", "hu"). Empty for a
  // directive that is no valid conversion; then spelling is compared.
  std::vector<std::string> arguments;
};

// The directives of text in their order; %% is none.
std::vector<PrintfDirective> printfDirectives(std::string_view text);

// True when both take the same arguments in the same order: flags, widths
// and precisions may differ, and so may conversions that read the same
// argument (%d and %i; %o, %u, %x and %X; the floating ones).
bool sameArguments(const PrintfDirective &a, const PrintfDirective &b);

// "%d %s" for a list of directives.
std::string directiveList(const std::vector<PrintfDirective> &directives);

} // namespace dizivav
