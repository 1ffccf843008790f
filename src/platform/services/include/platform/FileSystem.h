#pragma once

#include "platform/DosError.h"
#include "platform/File.h"
#include "platform/FileSystemTypes.h"
#include "platform/InterruptedRun.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dizivav {

// What findMark finds of a file's unfinished-run mark.
enum class MarkFound {
  None,  // there is no mark
  Ended, // the mark of a run that ended without finishing
  // The mark of a restore that ended without finishing: the backup holds
  // what it was putting back.
  RestoreEnded,
  InProgress, // the mark of a run that is still going
  // The mark of a restore that is still going: it has put back all it
  // writes once another run can hold the text file.
  RestoreInProgress,
  // It cannot be told, or something else is at the mark's name
  // (DOS_INVALID_DATA): lastError() says which.
  Unknown,
};

// How an open shares its file with every other open.
enum class OpenMode {
  // Read and write, binary, deny-all: fails with DOS_ACCESS_DENIED while
  // another open holds the file, then locks out every other open.
  ExclusiveUpdate,
  // Read only, text mode, deny-none.
  SharedRead,
  // Write only, text mode, deny-all. A missing file is created as an
  // ordinary readable and writable file; an existing one is emptied once
  // its lock is held, never before.
  ExclusiveOutput,
  // Write only, deny-all, on an existing file whose bytes it leaves alone:
  // holds the file against every other open while a replacement for it is
  // made. DOS_FILE_NOT_FOUND when there is no such file; a read-only file
  // refuses with DOS_ACCESS_DENIED.
  ExclusiveHold,
};

// The DOS file system's names, as the rest of the program sees them; what is
// done with one open file is its File's. Paths use backslashes, an optional
// drive letter and 8.3 names, relative to the current directory. Operations
// that can fail return -1 (or false, or an empty File) and leave their DOS
// error number for lastError(); so do the Files they open, which must not
// outlive it.
class FileSystem {
public:
  virtual ~FileSystem() = default;

  // True when the path names an existing file. When false, lastError() is
  // DOS_FILE_NOT_FOUND unless the question itself failed.
  virtual bool exists(std::string_view path) = 0;

  // Opens path as the mode says. An update or hold of a path opened for
  // shared reading before must meet the same file: a path that leads
  // elsewhere by now (a name swapped, a file replaced) is refused like a
  // busy file.
  File open(std::string_view path, OpenMode mode);
  File openExclusiveUpdate(std::string_view path) {
    return open(path, OpenMode::ExclusiveUpdate);
  }
  File openSharedRead(std::string_view path) {
    return open(path, OpenMode::SharedRead);
  }
  File openExclusiveOutput(std::string_view path) {
    return open(path, OpenMode::ExclusiveOutput);
  }
  File openExclusiveHold(std::string_view path) {
    return open(path, OpenMode::ExclusiveHold);
  }

  // A new, empty file beside path that takes path's place only through its
  // commit: binary, write only, created exclusively without following
  // links, with the permission bits of model and never more. No DOS path
  // names it meanwhile.
  virtual Replacement createReplacement(std::string_view path, File &model) = 0;

  // The unfinished-run mark of the file at path: placed before the file's
  // first change and removed once all changes are on stable storage, so
  // that a later run sees a file left half-updated. backupPath names the
  // file that holds path as it was. The mark is no file a DOS path or a
  // directory search reaches; it is made new, never through anything at its
  // name, and is on stable storage before placing returns. A mark for the
  // same backup that an ended run left is taken over, with the line it
  // holds; a new one says what kind placed it. One whose placer still lives
  // is never taken over: that run would remove it under this one's changes
  // (-1, DOS_ACCESS_DENIED). 0 or -1. Both paths are taken in any case and
  // brought to their DOS form here, once.
  int placeMark(std::string_view path, std::string_view backupPath,
                MarkKind kind = MarkKind::Run);
  // Whether the file carries a mark, and of what run. Only a mark as this
  // program makes it, naming backupPath, is believed. A mark in progress
  // leaves DOS_ACCESS_DENIED for lastError(), as a file held does.
  MarkFound findMark(std::string_view path, std::string_view backupPath);
  // 0 (also when there was no mark) or -1.
  virtual int removeMark(std::string_view path) = 0;
  // Once a mark is placed: what the line of a run ended by a signal or a
  // console event then says of the changes (" ...", with its full stop), in
  // place of the backup's words, where those are not the way back.
  virtual void noteChanges(std::string_view note) { (void)note; }

  // Creates the first free "TMP<n>.$$$" (n from 1) in the current directory
  // exclusively, as openExclusiveOutput would open it, and stores its name.
  // A name taken in any form (file, directory, link, in any case) is passed
  // over. On failure name holds the name it tried, for the messages.
  File createTemporary(std::string &name);

  // Every name in the current directory, whatever it names (a file, a
  // directory, a link, a hidden file), upper-cased as DOS compares names:
  // 0, or -1 when the directory cannot be read.
  virtual int listNames(std::set<std::string> &names) = 0;
  // Makes a file of that DOS name in the current directory exclusively, as
  // openExclusiveOutput would open it, and has it deleted should a signal
  // or console event end the run: DOS_FILE_EXISTS when the name is taken
  // in any form.
  virtual File createExclusive(std::string_view name) = 0;

  // The DOS error number of the last failed operation.
  virtual int lastError() const { return lastError_; }

  virtual int remove(std::string_view path) = 0;

  // What stands at path itself, never followed nor opened: 0 (kind None
  // when nothing does) or -1.
  virtual int lookAt(std::string_view path, ObjectAt &found) = 0;

  // "C:\VRQ\GEN", or "C:\" at a drive's root.
  virtual std::string currentDirectory() = 0;
  // The current directory's drive, when its folder is a guess.
  virtual std::optional<DriveGuess> driveGuess() const { return std::nullopt; }
  // The ordinary files that match pattern ("DIR\*.*"), read-only ones
  // included, without hidden or system files and subdirectories, sorted by
  // name. False, with DOS_FILE_NOT_FOUND, when nothing matches.
  virtual bool searchDirectory(std::string_view pattern,
                               std::vector<DirectoryEntry> &entries) = 0;

  // Lines of host text for the operator: DOS programs under an emulator
  // that the run cannot meet, a share state it goes on past, lock
  // directories it finds wrong at an open. Those found before the run are
  // kept here for the run to say where the operator sees them, before it
  // opens a file; taken once, so that whoever says them leaves none to say
  // again. Once the run has said them (tellNoticesThrough), each later one
  // is told at once through the same teller, so that it reaches the
  // console's screen in its place among the run's messages.
  std::vector<std::string> takeNotices() { return std::exchange(notices_, {}); }
  void addNotice(std::string hostLine) {
    if (noticeTeller_)
      noticeTeller_(hostLine);
    else
      notices_.push_back(std::move(hostLine));
  }
  using NoticeTeller = std::function<void(const std::string &hostLine)>;
  void tellNoticesThrough(NoticeTeller teller) {
    noticeTeller_ = std::move(teller);
  }

protected:
  // The backend's open of path, without the rule of the file read.
  virtual File openFile(std::string_view path, OpenMode mode) = 0;
  // The backend's placeMark and findMark, given both paths in upper case.
  virtual int placeMarkAt(std::string_view path, std::string_view backupPath,
                          MarkKind kind) = 0;
  virtual MarkFound findMarkAt(std::string_view path,
                               std::string_view backupPath) = 0;

  int fail(int dosError) {
    lastError_ = dosError;
    return -1;
  }
  // Where the Files of this file system leave their errors.
  int &errorSlot() { return lastError_; }

private:
  int lastError_ = 0;
  // The file each DOS path's shared read opened, by full path: an update of
  // that path must change the very file that was read (and backed up).
  std::map<std::string, FileIdentity> filesRead_;
  std::vector<std::string> notices_;
  NoticeTeller noticeTeller_;
};

} // namespace dizivav
