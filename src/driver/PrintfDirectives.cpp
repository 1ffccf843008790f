/*
 * Splits a printf format string into its directives and compares two of them by the arguments they
 * read. One index runs left to right, and the skip helpers advance it by reference through
 * argument number, flags, width, precision and length to the conversion character. A directive's
 * argument list is empty just when no known conversion ends it, and sameArguments relies on that.
 */
#include "driver/PrintfDirectives.h"

namespace dizivav {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The kind of argument a conversion character reads, or 0 for none.
char conversionKind(char c) {
  // Conversions that read the same type share a letter, so %x can stand for %u, but not for %d.
  switch (c) {
  case 'd':
  case 'i':
    return 'd';
  case 'o':
  case 'u':
  case 'x':
  case 'X':
    return 'u';
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    return 'f';
  case 'c':
  case 's':
  case 'p':
  case 'n':
    return c;
  default:
    return 0;
  }
}

// Skips a numbered argument's "n$" at i, if there is one.
void skipArgumentNumber(std::string_view text, std::size_t &i) {
  // Digits without a $ after them leave i unmoved, since they are a width, as in "%5d".
  std::size_t j = i;
  while (j < text.size() && isDigit(text[j]))
    ++j;
  if (j > i && j < text.size() && text[j] == '$')
    i = j + 1;
}

// A width or a precision: digits, or * (which reads an int).
void skipCount(std::string_view text, std::size_t &i,
               std::vector<std::string> &arguments) {
  if (i < text.size() && text[i] == '*') {
    ++i;
    skipArgumentNumber(text, i);
    arguments.push_back("int");
    return;
  }
  while (i < text.size() && isDigit(text[i]))
    ++i;
}

} // namespace

std::vector<PrintfDirective> printfDirectives(std::string_view text) {
  std::vector<PrintfDirective> directives;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%')
      continue;
    std::size_t start = i++;
    // "%%" reads no argument; the loop's own step passes the second percent sign.
    if (i < text.size() && text[i] == '%')
      continue;
    PrintfDirective directive;
    directive.position = start;
    skipArgumentNumber(text, i);
    while (i < text.size() &&
           std::string_view("-+ #0'").find(text[i]) != std::string_view::npos)
      ++i;
    // Stars come before the value they format: "%-*.*ld" gives "int", "int", "ld".
    skipCount(text, i, directive.arguments);
    if (i < text.size() && text[i] == '.') {
      ++i;
      skipCount(text, i, directive.arguments);
    }
    std::size_t lengthStart = i;
    while (i < text.size() &&
           std::string_view("hlLqjzt").find(text[i]) != std::string_view::npos)
      ++i;
    std::string length(text.substr(lengthStart, i - lengthStart));
    char kind = i < text.size() ? conversionKind(text[i]) : 0;
    // A blank is a flag, so "50% off" does not come here: it yields "% o" of kind u.
    if (kind == 0) {
      // No conversion: printf's behaviour is undefined, so only the same
      // spelling is the same directive.
      directive.arguments.clear();
      directive.spelling = std::string(text.substr(start, i - start));
      if (i < text.size())
        directive.spelling += text[i];
    } else {
      directive.arguments.push_back(length + kind);
      directive.spelling = std::string(text.substr(start, i + 1 - start));
    }
    directives.push_back(std::move(directive));
    if (i >= text.size())
      break;
  }
  return directives;
}

bool sameArguments(const PrintfDirective &a, const PrintfDirective &b) {
  // One empty list against a filled one is never a match.
  if (a.arguments.empty() || b.arguments.empty())
    return a.arguments.empty() && b.arguments.empty() &&
           a.spelling == b.spelling;
  return a.arguments == b.arguments;
}

std::string directiveList(const std::vector<PrintfDirective> &directives) {
  std::string list;
  for (const PrintfDirective &directive : directives) {
    if (!list.empty())
      list += ' ';
    list += directive.spelling;
  }
  return list;
}

} // namespace dizivav
