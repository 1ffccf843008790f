/*
 * Recognises the program's commands and builds their help from one table, COMMANDS. commandOf
 * finds the entry for the first argument, optionOutOfPlace names an argument that does not belong,
 * and commandArguments then gathers the extension and the option for the entry's handler. The
 * refusal has to come before the gathering, which passes over surplus arguments without a word.
 * The handlers mostly resolve the language's names and leave the work to a function that ends the
 * program.
 */
#include "driver/CommandTable.h"

#include "driver/Commands.h"
#include "driver/LanguageNames.h"
#include "driver/Passes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dizivav {

namespace {

// These lists go with the status figures written out in the help lines of COMMANDS; a change to
// one needs the same change in the other.
constexpr int EXPORT_STATUSES[] = {STATUS_FINDINGS};
constexpr int CHECK_STATUSES[] = {STATUS_FINDINGS, STATUS_RUN_WOULD_STOP,
                                  STATUS_CHECK_ERRORS};
constexpr int DIFF_STATUSES[] = {STATUS_RUN_WOULD_STOP,
                                 STATUS_RUN_WOULD_CHANGE};

LanguageNames namesOf(Platform platform, const CommandArguments &arguments) {
  return languageNamesOf(platform, arguments.extension);
}

// Returns nothing, as showHelp finishes by ending the program.
CommandEnded help(Platform platform, const CommandArguments &) {
  showHelp(platform);
}

CommandEnded version(Platform platform, const CommandArguments &) {
  showVersion(platform);
}

// The option in the arguments is whatever the command's table entry names, here --utf8.
CommandEnded exportCommand(Platform platform,
                           const CommandArguments &arguments) {
  exportListFile(platform, namesOf(platform, arguments),
                 arguments.option ? ListEncoding::Utf8 : ListEncoding::Dos);
}

// --check and --diff show the references a run would write.
CommandEnded check(Platform platform, const CommandArguments &arguments) {
  LanguageNames names = namesOf(platform, arguments);
  // Told on the standard error before the findings, which hold paths on the drive; without a guess
  // it prints nothing.
  tellDriveGuess(platform);
  checkListFile(platform, names);
}

CommandEnded diff(Platform platform, const CommandArguments &arguments) {
  LanguageNames names = namesOf(platform, arguments);
  tellDriveGuess(platform);
  showRunChanges(platform, names);
}

// Its entry is the one with the writes flag set, which keeps it out of the help's list of commands
// that write no file.
CommandEnded restore(Platform platform, const CommandArguments &arguments) {
  restoreBackup(platform, namesOf(platform, arguments));
}

// Name, option, help lines, statuses, takes the language, writes, handler.
// A command is in this table or nowhere: there is no other list of them.
constexpr std::array COMMANDS = {
    Command{"--help", "", "", {}, false, false, help},
    Command{"/?", "", "", {}, false, false, help},
    Command{"--version", "", "", {}, false, false, version},
    Command{"--export", "--utf8",
            "write the records as a list file on the standard\n"
            "output (--utf8: UTF-8 with the byte order mark);\n"
            "status 3 when some record has no list line that\n"
            "gives it back exactly (each is named)",
            EXPORT_STATUSES, true, false, exportCommand},
    Command{"--check", "",
            "report every error, warning and note about the\n"
            "list file and the language directory, as\n"
            "FILE:LINE:COLUMN; status 3 for warnings, 10 for\n"
            "errors, 7 when a run would stop",
            CHECK_STATUSES, true, false, check},
    Command{"--diff", "",
            "show each record a run would change, and from\n"
            "where; status 11 when one would change, 7 when\n"
            "a run would stop",
            DIFF_STATUSES, true, false, diff},
    Command{"--restore",
            "",
            "put the backup's records back into the text file",
            {},
            true,
            true,
            restore},
};

// The name and the option as the help text's left column shows them.
std::string labelOf(const Command &command) {
  // Gives "--export [--utf8]" for a command with an option and the bare name for one without.
  std::string label(command.name);
  if (!command.option.empty())
    label += " [" + std::string(command.option) + "]";
  return label;
}

// Looks through the options of all commands, not just the one given. The test for an empty option
// keeps an empty argument from matching the commands that have none.
bool isOption(std::string_view argument) {
  return std::ranges::any_of(COMMANDS, [&](const Command &command) {
    return !command.option.empty() && argument == command.option;
  });
}

} // namespace

// The table has static storage, so the view stays valid for the whole program.
std::span<const Command> commands() { return COMMANDS; }

// The command must be the first argument and match exactly; null means that the arguments are not
// a command's.
const Command *commandOf(int argc, const char *const *argv) {
  if (argc < 2)
    return nullptr;
  std::string_view argument = argv[1];
  for (const Command &command : COMMANDS)
    if (argument == command.name)
      return &command;
  return nullptr;
}

CommandArguments commandArguments(const Command &command, int argc,
                                  const char *const *argv) {
  CommandArguments arguments;
  // An option is taken before or after the extension; every other argument
  // after the extension is passed over (optionOutOfPlace has refused those
  // that look like options).
  for (int i = 2; i < argc; ++i) {
    std::string_view argument = argv[i];
    // Tested before the extension, so that "--utf8 FR" and "FR --utf8" give the same result:
    // option set, extension FR.
    if (isOption(argument))
      arguments.option = arguments.option || argument == command.option;
    else if (!arguments.extension)
      arguments.extension = argv[i];
  }
  return arguments;
}

// Returns the first argument that is out of place, or null when there is none.
const char *optionOutOfPlace(const Command *command, int argc,
                             const char *const *argv) {
  // The help and the version touch nothing and take no language: whatever
  // follows them, they answer.
  if (command && !command->takesLanguage)
    return nullptr;
  bool extensionSeen = false;
  // Without a command, argument 1 already stands in the extension's place, so the search begins
  // there.
  for (int i = command ? 2 : 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (command && !command->option.empty() && argument == command->option)
      continue;
    // Another command's option is meant for that command.
    if (isOption(argument))
      return argv[i];
    // The extension's own place: "-h" there is a DOS extension like any other.
    if (!extensionSeen) {
      extensionSeen = true;
      continue;
    }
    // Past the extension an argument is refused for its leading sign alone; other surplus words
    // are let through.
    if (argument.starts_with('-') || argument.starts_with('/'))
      return argv[i];
  }
  return nullptr;
}

std::string commandsHelpText() {
  // The left column is as wide as the longest label shown, 17 for "--export [--utf8]". With two
  // blanks on either side the help lines then start after 21 characters.
  std::size_t width = 0;
  for (const Command &command : COMMANDS)
    if (!command.help.empty())
      width = std::max(width, labelOf(command).size());
  const std::string indent(2 + width + 2, ' ');

  std::string text =
      "\nCommands, each followed by the language extension as in a run:\n";
  std::vector<std::string_view> readOnly;
  for (const Command &command : COMMANDS) {
    if (command.help.empty())
      continue;
    std::string label = labelOf(command);
    // Fills up to the indent: "--check" has 7 characters and gets 12 blanks. The count cannot fall
    // below 2, since no label shown is wider than width.
    text += "  " + label + std::string(indent.size() - 2 - label.size(), ' ');
    // Each line break within the help is followed by the indent, so that the lines stay in their
    // column.
    for (char c : command.help) {
      text += c;
      if (c == '\n')
        text += indent;
    }
    text += '\n';
    if (!command.writes)
      readOnly.push_back(command.name);
  }
  for (std::size_t i = 0; i < readOnly.size(); ++i) {
    // Joins the names as a sentence does: "--export, --check and --diff".
    if (i > 0)
      text += i + 1 == readOnly.size() ? " and " : ", ";
    text += readOnly[i];
  }
  text += " write no file. A list file that begins\n"
          "with the UTF-8 byte order mark is read as UTF-8.\n"
          "Status 0: done; 1: a failure reported; 2, 5, ...: a file not "
          "opened\n"
          "(the DOS error number).\n";
  return text;
}

void showHelp(Platform platform) {
  platform.console.write(helpText());
  platform.console.write(commandsHelpText());
  platform.console.endProgram(0);
}

void showVersion(Platform platform) {
  // DIZIVAV_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
  platform.console.write("dizivav " DIZIVAV_VERSION "\n");
  platform.console.endProgram(0);
}

} // namespace dizivav
