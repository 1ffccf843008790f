#include "driver/LanguageNames.h"

#include "driver/PlatformNotices.h"
#include "platform/DosName.h"
#include "platform/PrintableText.h"
#include "recordfile/LanguageFiles.h"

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

// The argument names files and a directory below the current one, so it must
// be a plain DOS extension: never a path, a wildcard or an overlong name, nor
// a device, which DOS would take the language directory for.
bool isLanguageExtension(const std::string &extension) {
  return !extension.empty() && isDosName(textFileName(extension)) &&
         !isDosDeviceName(extension);
}

} // namespace

std::string_view helpText() { return HELP_TEXT; }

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
      console.write(printableDosText(argument, false));
      showUsage(platform);
    }
  }

  names.textFile = textFileName(names.extension);
  // Only a text file known to be missing gets the help text: one that cannot
  // be looked at goes on to the backup, whose open tells why.
  if (!files.exists(names.textFile) &&
      files.lastError() == DOS_FILE_NOT_FOUND) {
    // No screen is cleared on this way out: what the run found before it
    // is said here, or nowhere.
    tellPlatformNotices(platform);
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

} // namespace dizivav
