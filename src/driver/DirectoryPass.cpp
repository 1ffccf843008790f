#include "driver/LeadingNumber.h"
#include "driver/Passes.h"
#include "platform/DosName.h"
#include "platform/PrintableText.h"

namespace dizivav {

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

int applyDirectoryEntry(Platform platform, const std::string &directory,
                        const DirectoryEntry &entry, TextRecordFile &records) {
  Console &console = platform.console;
  const std::string &name = entry.name;
  // The host program could not open a reference to such a file.
  if (!entry.dosName)
    return notProcessed(console, name, "not a DOS file name", false);
  // Pointed at, it would let the host program reach beyond the drive.
  if (entry.outsideDrive)
    return notProcessed(console, name, "link leads out of the drive");
  // DOS would open the device, not the file (CON waits for the keyboard).
  if (isDosDeviceName(name))
    return notProcessed(console, name, "a DOS device name");
  std::size_t dot = name.find('.');
  std::int64_t number =
      dot == std::string::npos ? 0 : leadingNumber(name.substr(dot + 1));
  if (number < 1)
    return notProcessed(console, name, "extension not valid");
  std::string reference = "%" + directory + "\\" + name;
  // A cut reference would name a file that does not exist.
  if (reference.size() > RECORD_TEXT_WIDTH)
    return notProcessed(console, name, "path too long");
  std::string line = "\n";
  line += console.printable(name, Console::Stream::Output);
  line += "   Record number #";
  line += std::to_string(number);
  console.write(line);
  records.readRecord(number);
  records.setText(reference);
  records.writeRecord();
  return 0;
}

} // namespace dizivav
