#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// An in-memory DOS file system with the real backend's rules: the same path
// parsing, sharing refusals, error numbers, text mode and directory search.
// Other processes hold its files for a number of seconds of a clock it is
// given.
class FakeFileSystem : public FileSystem {
public:
  enum class Hold { Shared, Exclusive };

  FakeFileSystem(std::string currentDirectory, std::function<int()> clock);

  // --- Setting up the world ---------------------------------------------
  // Paths of the setup and of looking at the world are host spellings: a
  // name shows to DOS as dosFromHostName gives it ("CAFÉ" is CAF\x90), and
  // one without a DOS form is kept as given: listed, never opened.
  void addFile(std::string_view path, std::string_view bytes,
               bool readOnly = false, bool hidden = false);
  void addDirectory(std::string_view path);
  // Another process holds the file for the given number of seconds (for
  // ever when negative); a Shared hold refuses exclusive opens only.
  void hold(std::string_view path, Hold kind, int seconds = -1);
  // An earlier run left the file at path half-updated.
  void addMark(std::string_view path, std::string_view backupPath,
               MarkKind kind = MarkKind::Run) {
    marks_[key(path)] = {std::string(backupPath), kind, std::nullopt};
  }
  // Another run, still going, placed the mark on path, and holds it for the
  // given number of seconds (for ever when negative). Then it ends: the
  // mark goes with it when finished, stays as an ended run's otherwise.
  void addMarkInProgress(std::string_view path, std::string_view backupPath,
                         MarkKind kind, int seconds, bool finished);
  // The ending process releases every file it holds.
  void releaseAll();

  // --- Looking at the world ---------------------------------------------
  bool hasFile(std::string_view path) const;
  std::string fileBytes(std::string_view path) const;
  std::vector<std::string> fileNames() const;
  // The names of the files and directories in the directory ("." for the
  // current one) as they were given, hidden ones included, sorted.
  std::vector<std::string> namesIn(std::string_view directory) const;
  int openCount() const { return static_cast<int>(open_.size()); }
  bool hasMark(std::string_view path) const;
  // What noteChanges was last given.
  const std::string &changesNote() const { return changesNote_; }
  // The file's bytes as of its last sync (or as added); nullopt for a file
  // that was never synced or does not exist.
  std::optional<std::string> durableBytes(std::string_view path) const;
  // Called after every write that reached a file, with the file's key (its
  // absolute upper-case path), the offset and the number of bytes stored.
  using WriteObserver = std::function<void(
      const std::string &key, std::int64_t offset, std::size_t size)>;
  void observeWrites(WriteObserver observer) {
    writeObserver_ = std::move(observer);
  }
  // Called as a mark is removed, before it goes, with its file's key.
  using MarkObserver = std::function<void(const std::string &key)>;
  void observeMarkRemoval(MarkObserver observer) {
    markObserver_ = std::move(observer);
  }
  // The absolute upper-case form the fake keeps a path under.
  std::string key(std::string_view hostPath) const;

  // --- FileSystem ---------------------------------------------------------
  bool exists(std::string_view path) override;
  Replacement createReplacement(std::string_view path, File &model) override;
  void noteChanges(std::string_view note) override;
  int removeMark(std::string_view path) override;
  int listNames(std::set<std::string> &names) override;
  File createExclusive(std::string_view name) override;
  int remove(std::string_view path) override;
  int lookAt(std::string_view path, ObjectAt &found) override;
  std::string currentDirectory() override { return currentDirectory_; }
  std::optional<DriveGuess> driveGuess() const override { return guess_; }
  // The current drive's folder stands as a guess, as without a setting.
  void guessDrive(DriveGuess guess) { guess_ = std::move(guess); }
  bool searchDirectory(std::string_view pattern,
                       std::vector<DirectoryEntry> &entries) override;

protected:
  File openFile(std::string_view path, OpenMode mode) override;
  int placeMarkAt(std::string_view path, std::string_view backupPath,
                  MarkKind kind) override;
  MarkFound findMarkAt(std::string_view path,
                       std::string_view backupPath) override;

private:
  struct Node {
    std::string name; // as added, for directory listings
    std::string bytes;
    bool readOnly = false;
    bool hidden = false;
    // What a crash would leave: the bytes as of the last sync.
    std::optional<std::string> durable;
  };
  struct OtherHold {
    std::string key;
    Hold kind;
    int until; // virtual second, -1 for ever
  };
  // One open of a node: what a File of this file system holds.
  class Io;
  friend class Io;

  // The key of a path given to an operation: false, with DOS_FILE_NOT_FOUND,
  // for a path that is none, as on the real file system.
  bool resolve(std::string_view path, std::string &k);
  std::string parentOf(const std::string &key) const;
  bool directoryExists(const std::string &key) const;
  bool heldAgainst(const std::string &key, bool exclusive) const;
  // A path whose directory is there: DOS_FILE_NOT_FOUND otherwise.
  bool locate(std::string_view path, std::string &k);

  std::string currentDirectory_;
  std::function<int()> clock_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::vector<std::string> directories_;
  std::map<std::string, std::string> directoryNames_; // key: name as added
  std::vector<OtherHold> holds_;
  struct Mark {
    std::string backupPath;
    MarkKind kind;
    // Another run's in progress: the virtual second it ends (-1 for
    // never), and whether the mark goes then.
    std::optional<int> heldUntil;
    bool goesWithItsRun = false;
  };
  // Whether another run still holds the mark; false for this run's own.
  bool heldByAnother(const Mark &mark) const;
  // The mark of the key as of now: null once none is there.
  const Mark *markAt(const std::string &key) const;
  std::map<std::string, Mark> marks_;    // by key
  std::set<std::string> marksOfThisRun_; // keys: placed, not removed
  // The opens that hold their files, for the sharing rules.
  std::set<Io *> open_;
  WriteObserver writeObserver_;
  std::string changesNote_;
  std::optional<DriveGuess> guess_;
  MarkObserver markObserver_;
};

} // namespace dizivav
