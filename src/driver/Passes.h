#pragma once

#include "platform/Platform.h"
#include "recordfile/TextRecordFile.h"

#include <string>

namespace dizivav {

// Copies the text file byte for byte to its backup ("$" for the last
// character of a name with a dot, ".BAK" appended otherwise). The name is
// upper-cased in place.
void backUpTextFile(Platform platform, std::string &textFileName);

// Applies every line of the list file to the record file, showing each line
// on one screen row while it works.
void applyListFile(Platform platform, TextRecordFile &records,
                   const std::string &listFileName);

// Points every record named by a file in the directory at that file.
int applyLanguageDirectory(Platform platform, const std::string &directory,
                           TextRecordFile &records);
// 0 when the record was replaced, 1 when the file was skipped.
int applyDirectoryEntry(Platform platform, const std::string &directory,
                        const DirectoryEntry &entry, TextRecordFile &records);

} // namespace dizivav
