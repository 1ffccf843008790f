#include "driver/LeadingNumber.h"
#include "driver/Passes.h"
#include "platform/DosName.h"
#include "platform/PrintableText.h"

#include <optional>
#include <string>

namespace dizivav {

void tellDriveGuess(Platform platform) {
  std::optional<DriveGuess> guess = platform.files.driveGuess();
  if (!guess)
    return;
  std::string drive = std::string(1, guess->letter) + ":";
  platform.console.writeError(
      "dizivav: " + guess->variable + " is not set, so " + drive +
      " is the host directory " + printableHostText(guess->hostFolder) +
      "; set it to the directory the host program knows as " + drive + "\n");
}

int applyLanguageDirectory(Platform platform, const std::string &directory,
                           TextRecordFile &records) {
  std::string pattern = directory + "\\*.*";
  std::vector<DirectoryEntry> entries;
  if (!platform.files.searchDirectory(pattern, entries)) {
    platform.console.write("\nError encountered!\n");
    reportErrorOn(platform, pattern);
    platform.console.endProgram(1);
  }
  for (const DirectoryEntry &entry : entries)
    applyDirectoryEntry(platform, directory, entry, records);
  return 0;
}

// Each line is one message write: on a terminal every write is handed over
// at once, and a thousand files would otherwise cost four thousand.
static int notProcessed(Console &console, const std::string &name,
                        std::string_view reason, bool dosName = true) {
  std::string line = "\n";
  line += dosName ? console.printable(name, Console::Stream::Output)
                  : printableHostText(name);
  line += "   Not processed! (";
  line += reason;
  line += ")";
  console.write(line);
  return 1;
}

DirectoryEntryUse directoryEntryUse(const std::string &directory,
                                    const DirectoryEntry &entry) {
  DirectoryEntryUse use;
  const std::string &name = entry.name;
  // The host program could not open a reference to such a file.
  if (!entry.dosName) {
    use.refusal = "not a DOS file name";
    return use;
  }
  // Pointed at, it would let the host program reach beyond the drive.
  if (entry.outsideDrive) {
    use.refusal = "link leads out of the drive";
    return use;
  }
  // DOS would open the device, not the file (CON waits for the keyboard).
  if (isDosDeviceName(name)) {
    use.refusal = "a DOS device name";
    return use;
  }
  std::size_t dot = name.find('.');
  use.number =
      dot == std::string::npos ? 0 : leadingNumber(name.substr(dot + 1));
  if (use.number < 1) {
    use.refusal = "extension not valid";
    return use;
  }
  use.reference = "%" + directory + "\\" + name;
  // A cut reference would name a file that does not exist.
  if (use.reference.size() > RECORD_TEXT_WIDTH)
    use.refusal = "path too long";
  return use;
}

int applyDirectoryEntry(Platform platform, const std::string &directory,
                        const DirectoryEntry &entry, TextRecordFile &records) {
  Console &console = platform.console;
  const std::string &name = entry.name;
  DirectoryEntryUse use = directoryEntryUse(directory, entry);
  if (!use.refusal.empty())
    return notProcessed(console, name, use.refusal, entry.dosName);
  std::string line = "\n";
  line += console.printable(name, Console::Stream::Output);
  line += "   Record number #";
  line += std::to_string(use.number);
  console.write(line);
  records.readRecord(use.number);
  records.setText(use.reference);
  records.writeRecord();
  return 0;
}

} // namespace dizivav
