#include "driver/LanguageUpdate.h"

#include "driver/Commands.h"
#include "driver/LeftoverMessages.h"
#include "driver/Passes.h"
#include "platform/DosName.h"
#include "recordfile/LanguageFiles.h"
#include "recordfile/TextRecordFile.h"

#include <optional>
#include <string>

namespace dizivav {

namespace {

constexpr std::string_view HELP_TEXT =
    "\n"
    "Vorquay VRQTEXT language file manager Ver 1.0\n"
    "Usage: DIZIVAV language_extension\n"
    "\n"
    "Each language file must have its own subdirectory.  For example if you\n"
    "had VRQTEXT (normal) and VRQTEXT.FRE (french) language files, your "
    "directory\n"
    "should contain the following files/directories.\n"
    "\n"
    "LANG         <DIR>     11-12-91   2:33p     VRQTEXT file area\n"
    "FRE          <DIR>     11-12-91   3:29p     VRQTEXT.FRE file area\n"
    "VRQTEXT          49280 11-14-91  12:12a\n"
    "VRQTEXT  FRE     49280 01-01-92   5:40p\n"
    "\n"
    "Let's say you had three prompts you wish to replace with files.  You "
    "would\n"
    "simply create a file with extension representing the record number in "
    "the\n"
    "VRQTEXT file.  Examples follows:\n"
    "\n"
    "SECVIO.12    Record 12 would be replaced with "
    "%C:\\VRQ\\GEN\\FRE\\SECVIO.12\n"
    "LPSWRD.329   Record 329 would be replaced with "
    "%C:\\VRQ\\GEN\\FRE\\LPSWRD.329\n"
    "FLGFIL.500   Record 500 would be replaced with "
    "%C:\\VRQ\\GEN\\FRE\\FLGFIL.500\n"
    "\n"
    "If a VRQLST.XXX file exist, where XXX equals language extension, then \n"
    "DIZIVAV will read it in and process the data accordingly.  The "
    "VRQLST.XXX\n"
    "file must be in the format used by RADIZIDI.EXE utility.\n";

// What --help adds after the help text: the commands beside the run.
constexpr std::string_view COMMANDS_TEXT =
    "\n"
    "Commands, each followed by the language extension as in a run:\n"
    "  --export [--utf8]  write the records as a list file on the standard\n"
    "                     output (--utf8: UTF-8 with the byte order mark);\n"
    "                     status 3 when some record has no list line that\n"
    "                     gives it back exactly (each is named)\n"
    "  --check            report what the list file and the language\n"
    "                     directory would do wrong; status 3 for findings a\n"
    "                     run goes past, 7 when a run would stop\n"
    "  --diff             show each record a run would change, and from\n"
    "                     where; status 7 when a run would stop\n"
    "  --restore          put the backup's records back into the text file\n"
    "--export, --check and --diff write no file. A list file that begins\n"
    "with the UTF-8 byte order mark is read as UTF-8.\n"
    "Status 0: done; 1: a failure reported; 2, 5, ...: a file not opened\n"
    "(the DOS error number).\n";

// The argument names files and a directory below the current one, so it must
// be a plain DOS extension: never a path, a wildcard or an overlong name, nor
// a device, which DOS would take the language directory for.
bool isLanguageExtension(const std::string &extension) {
  return !extension.empty() && isDosName(textFileName(extension)) &&
         !isDosDeviceName(extension);
}

std::string printable(std::string_view text) {
  std::string shown(text);
  for (char &c : shown)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
      c = '?';
  return shown;
}

} // namespace

CommandLineRequest requestOf(int argc, const char *const *argv) {
  if (argc < 2)
    return CommandLineRequest::Update;
  // None of these is a DOS extension, so no language loses its name to them.
  std::string_view argument = argv[1];
  if (argument == "--help" || argument == "/?")
    return CommandLineRequest::Help;
  if (argument == "--version")
    return CommandLineRequest::Version;
  if (argument == "--export")
    return CommandLineRequest::Export;
  if (argument == "--check")
    return CommandLineRequest::Check;
  if (argument == "--diff")
    return CommandLineRequest::Diff;
  if (argument == "--restore")
    return CommandLineRequest::Restore;
  return CommandLineRequest::Update;
}

void showUsage(Platform platform) {
  platform.console.write(HELP_TEXT);
  platform.console.endProgram(1);
}

LanguageNames languageNamesOf(Platform platform, const char *argument) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  LanguageNames names;
  if (argument) {
    names.extension = toUpperDos(argument);
    if (!isLanguageExtension(*names.extension)) {
      console.write("\nNot a valid language extension: ");
      console.write(printable(argument));
      showUsage(platform);
    }
  }

  names.textFile = textFileName(names.extension);
  // Only a text file known to be missing gets the help text: one that cannot
  // be looked at goes on to the backup, whose open tells why.
  if (!files.exists(names.textFile) &&
      files.lastError() == DOS_FILE_NOT_FOUND) {
    console.write("\nCould not find ");
    console.writeData(names.textFile);
    console.write(" to process!\a");
    showUsage(platform);
  }
  names.languageDirectory =
      files.currentDirectory() + "\\" + languageDirectoryName(names.extension);
  names.listFile = listFileName(names.extension);
  return names;
}

namespace {

// The arguments of a command: the language extension and the one option
// that --export takes, in either order.
struct CommandArguments {
  const char *extension = nullptr;
  bool utf8 = false;
};

CommandArguments commandArguments(int argc, const char *const *argv) {
  CommandArguments arguments;
  for (int i = 2; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--utf8")
      arguments.utf8 = true;
    else if (!arguments.extension)
      arguments.extension = argv[i];
  }
  return arguments;
}

} // namespace

void runLanguageUpdate(Platform platform, int argc, const char *const *argv) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  tellLeftoversOn(console);

  CommandLineRequest request = requestOf(argc, argv);
  if (request == CommandLineRequest::Help) {
    console.write(HELP_TEXT);
    console.write(COMMANDS_TEXT);
    console.endProgram(0);
  }
  if (request == CommandLineRequest::Version) {
    console.write("dizivav " DIZIVAV_VERSION "\n");
    console.endProgram(0);
  }
  if (request != CommandLineRequest::Update) {
    CommandArguments arguments = commandArguments(argc, argv);
    LanguageNames names = languageNamesOf(platform, arguments.extension);
    switch (request) {
    case CommandLineRequest::Export:
      exportListFile(platform, names,
                     arguments.utf8 ? ListEncoding::Utf8 : ListEncoding::Dos);
    case CommandLineRequest::Check:
      checkListFile(platform, names);
    case CommandLineRequest::Diff:
      showRunChanges(platform, names);
    default:
      restoreBackup(platform, names);
    }
  }

  LanguageNames names = languageNamesOf(platform, argc > 1 ? argv[1] : nullptr);
  const std::optional<std::string> &extension = names.extension;
  std::string textFile = names.textFile;
  std::string languageDirectory = names.languageDirectory;
  std::string listFile = names.listFile;

  console.clearScreen();
  backUpTextFile(platform, textFile);
  {
    TextRecordFile records(platform, extension.value_or(""), true);
    records.guardChanges(toUpperDos(backupNameOf(textFile)));
    // Only a list file known to be missing is skipped: one that cannot be
    // looked at is opened, and its failure told.
    if (files.exists(listFile) || files.lastError() != DOS_FILE_NOT_FOUND) {
      listFile = toUpperDos(listFile);
      console.write("Processing data in ");
      console.writeData(listFile);
      console.write("\n");
      applyListFile(platform, records, listFile);
    }
    console.write("Processing data file in directory ");
    console.writeData(languageDirectory);
    applyLanguageDirectory(platform, languageDirectory, records);
    records.finish();
  }
  console.endProgram(0);
}

} // namespace dizivav
