#include "driver/LanguageUpdate.h"

#include "driver/CommandTable.h"
#include "driver/LanguageNames.h"
#include "driver/LeftoverMessages.h"
#include "driver/Passes.h"
#include "driver/PlatformNotices.h"
#include "platform/InterruptedRun.h"
#include "platform/PrintableText.h"
#include "recordfile/TextRecordFile.h"

#include <optional>
#include <string>

namespace dizivav {

void runLanguageUpdate(Platform platform, int argc, const char *const *argv) {
  Console &console = platform.console;
  FileSystem &files = platform.files;
  tellLeftoversOn(console);

  const Command *command = commandOf(argc, argv);
  // A command that reads the language's files and writes none has its result
  // on the standard output: from the start, its countdowns and failures (the
  // help text of a refused argument among them) go beside it.
  if (command && command->takesLanguage && !command->writes)
    console.sendMessagesToError();
  if (const char *misplaced = optionOutOfPlace(command, argc, argv)) {
    console.write("\nOption out of place or unknown: ");
    console.write(printableDosText(misplaced, false));
    showUsage(platform);
  }
  if (command) {
    tellPlatformNotices(platform);
    command->run(platform, commandArguments(*command, argc, argv));
  }

  LanguageNames names = languageNamesOf(platform, argc > 1 ? argv[1] : nullptr);
  const std::optional<std::string> &extension = names.extension;
  std::string textFile = names.textFile;
  std::string languageDirectory = names.languageDirectory;
  std::string listFile = names.listFile;

  console.clearScreen();
  tellDriveGuess(platform);
  tellPlatformNotices(platform);
  MarkFound kept = backUpTextFile(platform, textFile);
  {
    TextRecordFile records(platform, extension.value_or(""), true);
    std::string backupName = backupNameOf(textFile);
    // Over a restore cut short, the backup still holds what it was putting
    // back, and the state before it is nowhere.
    records.guardChanges(backupName,
                         kept == MarkFound::RestoreEnded
                             ? restoreAgainNote(backupName, textFile)
                             : std::string());
    // Only a list file known to be missing is skipped: one that cannot be
    // looked at is opened, and its failure told.
    if (files.exists(listFile) || files.lastError() != DOS_FILE_NOT_FOUND) {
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
