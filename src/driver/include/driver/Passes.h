#pragma once

#include "platform/Platform.h"
#include "recordfile/TextRecordFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dizivav {

// The backup's name: "$" for the last character of a name with a dot,
// ".BAK" appended otherwise.
std::string backupNameOf(const std::string &textFileName);
// When the current drive's folder is a guess (no setting maps it), says on
// the standard error, once, which host folder it stands for and how to set
// another: the references a run writes lead there.
void tellDriveGuess(Platform platform);

// Ends the program, status 1, when the text file's backup name is its own
// name (VRQTEXT.FR$): a copy onto itself would wait on its own hold and
// keep nothing of the file as it was.
void refuseOwnBackupName(Platform platform, const std::string &textFileName);

// Copies the text file byte for byte to its backup, which is complete or
// untouched whatever fails. A text file that an unfinished run left
// half-updated keeps its backup, which holds the file as it was before that
// run, or what an unfinished restore was putting back. The name is in its
// DOS form, as LanguageNames gives it. The mark whose backup was kept, or
// MarkFound::None when the copy was made.
MarkFound backUpTextFile(Platform platform, const std::string &textFileName);

// Applies every line of the list file to the record file, showing each line
// on one screen row while it works.
void applyListFile(Platform platform, TextRecordFile &records,
                   const std::string &listFileName);

// Points every record named by a file in the directory at that file.
int applyLanguageDirectory(Platform platform, const std::string &directory,
                           TextRecordFile &records);
// What the directory pass makes of one file: the record it names and the
// reference that replaces the record's text, or why the file is not
// processed.
struct DirectoryEntryUse {
  std::int64_t number = 0;
  std::string reference;
  std::string_view refusal; // empty when the file is applied
};
DirectoryEntryUse directoryEntryUse(const std::string &directory,
                                    const DirectoryEntry &entry);
// 0 when the record was replaced, 1 when the file was skipped.
int applyDirectoryEntry(Platform platform, const std::string &directory,
                        const DirectoryEntry &entry, TextRecordFile &records);

} // namespace dizivav
