#pragma once

#include "platform/Platform.h"

#include <span>
#include <string>
#include <string_view>

namespace dizivav {

// What follows a command's name: the language extension (the first argument
// that is no option) and whether the command's own option was given.
struct CommandArguments {
  const char *extension = nullptr;
  bool option = false;
};

// What a handler returns: nothing, since it ends the program. No value of it
// can be made, so a handler that could return does not compile.
struct CommandEnded {
  CommandEnded() = delete;
};

// One first argument beside the run's language extension. None of the names
// is a DOS extension, so no language loses its name to them.
struct Command {
  std::string_view name;
  // The one option the command takes after its name, or empty.
  std::string_view option;
  // The command's lines in the help text, '\n' between them; empty for an
  // option answered before the help text's list (--help, --version).
  std::string_view help;
  // The statuses it ends with beside 0, 1 and a DOS error number.
  std::span<const int> statuses;
  // True when the command opens the language's files: only these take the
  // language extension, and need the current directory on a drive.
  bool takesLanguage = false;
  // True when it may write a file.
  bool writes = false;
  CommandEnded (*run)(Platform platform, const CommandArguments &arguments);
};

// Every command, in the order the help text lists them.
std::span<const Command> commands();

// The command that the first argument names, or none for a run.
const Command *commandOf(int argc, const char *const *argv);

// The arguments after the command's name.
CommandArguments commandArguments(const Command &command, int argc,
                                  const char *const *argv);

// The first argument beyond the language extension that looks like an
// option, beginning with "-" or "/", and is not the command's own option:
// "dizivav FRE --restore" meant something else than a run, so it is refused
// before anything is touched. Null when there is none, and for a command
// that takes no language (--help, --version); plain further words stay
// ignored.
const char *optionOutOfPlace(const Command *command, int argc,
                             const char *const *argv);

// What --help writes after the help text: the commands with their lines,
// what they write and the statuses.
std::string commandsHelpText();

// --help and /?: the help text and after it the commands; status 0.
[[noreturn]] void showHelp(Platform platform);
// --version: the name and the version; status 0.
[[noreturn]] void showVersion(Platform platform);

} // namespace dizivav
