#pragma once

#include "platform/Console.h"
#include "platform/DosError.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

#include <string_view>

namespace dizivav {

// The services the program runs on, handed to every class that needs them.
// It refers to them; a backend (the real one, the in-memory fake) owns them.
struct Platform {
  Console &console;
  FileSystem &files;
  Memory &memory;
};

// Writes prefix, ": ", the description of the last error and a line feed to
// the standard error.
void reportError(Platform platform, std::string_view prefix);
// The same with a path (data) as the prefix.
void reportErrorOn(Platform platform, std::string_view path);

} // namespace dizivav
