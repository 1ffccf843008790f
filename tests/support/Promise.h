#pragma once

#include "platform/fake/FakePlatform.h"
#include "recordfile/TextRecord.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dizivav::support {

// What the tool promises the operator whatever fails: the text file holds,
// record by record, its old content or a replacement the run reached, never
// a torn record; it never changes before its backup is complete and on
// stable storage; whenever it changed, the backup is byte-identical to it as
// it was; the backup is the old one or a complete copy, never torn; from its
// first change until a complete end the text file carries the
// unfinished-run mark, which goes only once the text file is on stable
// storage, and a run that finds the mark keeps the backup as it
// is; no temporary file is left behind; and a failure is told with a message
// and a non-zero status.
class PromiseWatch {
public:
  // Starts watching before the run: the fake must already hold the text
  // file.
  PromiseWatch(FakePlatform &fake, std::string textFile, std::string backupFile)
      : fake_(fake), textKey_(fake.key(textFile)),
        backupFile_(std::move(backupFile)), original_(fake.fileBytes(textFile)),
        before_(fake.fileNames()), markedAtStart_(fake.hasMark(textFile)) {
    if (fake.hasFile(backupFile_))
      backupAtStart_ = fake.fileBytes(backupFile_);
    written_.assign(original_.size(), false);
    fake.observeWrites(
        [this](const std::string &key, std::int64_t offset, std::size_t size) {
          if (key != textKey_)
            return;
          if (!backupAtFirstWrite_) {
            backupAtFirstWrite_ =
                fake_.durableBytes(backupFile_).value_or("<never synced>");
            markedAtFirstWrite_ = fake_.hasMark(textKey_);
          }
          for (std::size_t i = 0; i < size; ++i) {
            auto at = static_cast<std::size_t>(offset) + i;
            if (at < written_.size())
              written_[at] = true;
            else
              grew_ = true;
          }
        });
    fake.observeMarkRemoval([this](const std::string &key) {
      if (key == textKey_ && fake_.durableBytes(textKey_) !=
                                 std::optional(fake_.fileBytes(textKey_)))
        unmarkedUnsynced_ = true;
    });
  }

  PromiseWatch(const PromiseWatch &) = delete;
  PromiseWatch &operator=(const PromiseWatch &) = delete;
  ~PromiseWatch() {
    fake_.observeWrites({});
    fake_.observeMarkRemoval({});
  }

  const std::string &original() const { return original_; }

  // The broken promises, empty when all hold. allowed, when given, lists for
  // each record the contents other than its old one that it may hold.
  std::vector<std::string> violations(
      int status,
      const std::vector<std::set<std::string>> *allowed = nullptr) const {
    std::vector<std::string> broken;
    std::string now = fake_.fileBytes(textKey_);
    if (grew_ || now.size() != original_.size())
      broken.push_back("the text file changed its length");
    std::size_t records = original_.size() / RECORD_SIZE;
    for (std::size_t r = 0; r < records && now.size() == original_.size();
         ++r) {
      std::string was = original_.substr(r * RECORD_SIZE, RECORD_SIZE);
      std::string is = now.substr(r * RECORD_SIZE, RECORD_SIZE);
      if (is == was)
        continue;
      bool whole = true;
      for (std::size_t i = r * RECORD_SIZE; i < (r + 1) * RECORD_SIZE; ++i)
        whole = whole && written_[i];
      if (!whole)
        broken.push_back("record " + std::to_string(r) + " is torn");
      else if (allowed && (r >= allowed->size() || !(*allowed)[r].count(is)))
        broken.push_back("record " + std::to_string(r) +
                         " holds content the run never reached: " + is);
    }
    if (now.size() >= records * RECORD_SIZE &&
        now.substr(records * RECORD_SIZE) !=
            original_.substr(records * RECORD_SIZE))
      broken.push_back("the bytes after the last record changed");
    std::optional<std::string> backup;
    if (fake_.hasFile(backupFile_))
      backup = fake_.fileBytes(backupFile_);
    if (markedAtStart_ && backupAtStart_) {
      // An earlier run left the text file half-updated: its backup is the
      // only copy of the file as it was.
      if (backup != backupAtStart_)
        broken.push_back("the backup of an unfinished run was not kept");
    } else {
      if (now != original_) {
        if (backupAtFirstWrite_ != original_)
          broken.push_back("the text file changed before its backup was on "
                           "stable storage");
        if (backup != original_)
          broken.push_back("the text file changed but its backup differs");
      }
      if (backup != backupAtStart_ && backup != original_)
        broken.push_back("the backup is neither the old one nor a complete "
                         "copy");
    }
    if (now != original_ && !markedAtFirstWrite_)
      broken.push_back("the text file changed without the unfinished-run "
                       "mark");
    if (unmarkedUnsynced_)
      broken.push_back("the mark went before the text file was on stable "
                       "storage");
    bool marked = fake_.hasMark(textKey_);
    if (status == 0 && marked)
      broken.push_back("a complete run left the unfinished-run mark");
    if (status != 0 && (now != original_ || markedAtStart_) && !marked)
      broken.push_back("an unfinished run left no mark");
    std::string backupKey = fake_.key(backupFile_);
    for (const std::string &name : fake_.fileNames()) {
      bool existed = name == backupKey;
      for (const std::string &old : before_)
        existed = existed || old == name;
      if (existed)
        continue;
      if (name.find("\\TMP") != std::string::npos && name.size() > 4 &&
          name.substr(name.size() - 4) == ".$$$")
        broken.push_back("temporary file left behind: " + name);
      else
        broken.push_back("file left behind: " + name);
    }
    if (fake_.openCount() != 0)
      broken.push_back("files left open");
    bool told = !fake_.output().empty() && hasFailureMessage(fake_.output());
    if (status != 0 && !told)
      broken.push_back("status " + std::to_string(status) +
                       " without a failure message");
    if (status == 0 && hasFailureMessage(fake_.output()))
      broken.push_back("a failure reported as success");
    return broken;
  }

  static bool hasFailureMessage(const std::string &output) {
    for (const char *marker :
         {"Error encountered", "Cannot retrieve record", "Invalid record",
          "Attempted to open", "Process aborted", "List line too short",
          "Could not find", "Error attaching", "has no code page 437 form",
          "stands where the backup of"})
      if (output.find(marker) != std::string::npos)
        return true;
    return false;
  }

private:
  FakePlatform &fake_;
  std::string textKey_;
  std::string backupFile_;
  std::string original_;
  std::vector<std::string> before_;
  std::vector<bool> written_;
  bool grew_ = false;
  bool markedAtStart_;
  std::optional<std::string> backupAtStart_;
  std::optional<std::string> backupAtFirstWrite_;
  bool markedAtFirstWrite_ = false;
  bool unmarkedUnsynced_ = false;
};

} // namespace dizivav::support
