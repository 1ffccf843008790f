// Whole runs on the in-memory platform, the world built from the fuzzer's
// bytes, optionally with one injected failure or a busy file. Whatever
// happens, the operator's promise must hold; the text file must be what the
// rules make of it after some prefix of the run's record writes, all of them
// when the run ends with status 0; and an undisturbed run must end exactly
// as the rules say.
//
// Input: a 7-byte header, then up to three sections split by 0xFF bytes:
// bytes laid over the start of the text file, the list file, and the names
// of the files in the language directory, one a line.
//
//   byte 0  bit 0: language argument "fre" (else the default language)
//           bit 1: a list file exists
//           bit 2: standard output redirected to a file
//           bit 3: one injected failure; bit 4: it moves half the bytes
//           bit 5: the language directory exists even without files
//           bits 6-7: the backup file beforehand: none, an old one, an old
//                     read-only one, an old one longer than the text file
//   byte 1  records in the text file
//   byte 2  failing operation, low byte; byte 3 high byte (from 1)
//   byte 4  bits 0-2: error number from a table; bits 3-4: times - 1
//   byte 5  bits 0-1: busy file (none, text, backup, list); bit 2: held
//           exclusively; bits 3-7: seconds (31 for ever)
//   byte 6  second at which ESC is pressed; none with bit 7 set

#include "Reference.h"

#include "driver/LanguageUpdate.h"
#include "platform/DosName.h"
#include "platform/ReplacementName.h"
#include "support/Promise.h"
#include "support/Run.h"
#include "support/TextFiles.h"

#include <functional>
#include <optional>
#include <set>

namespace dizivav::fuzz {
namespace {

constexpr std::size_t HEADER = 7;
constexpr char SEPARATOR = '\xFF';
constexpr std::size_t MAX_NAMES = 64;
constexpr int ERRORS[] = {29, 30, 5, 2, 0, 8, 6, 32};

struct World {
  bool argument = false;
  bool listFile = false;
  bool redirected = false;
  bool failure = false;
  bool shortTransfer = false;
  bool emptyDirectory = false;
  int backup = 0;
  int records = 0;
  int failAt = 0;
  int error = 0;
  int times = 1;
  int busy = 0;
  bool busyExclusive = false;
  int busySeconds = 0;
  std::optional<int> escAt;
  std::string overlay;
  std::string list;
  std::vector<std::string> names;

  std::string textName() const { return argument ? "VRQTEXT.FRE" : "VRQTEXT"; }
  std::string backupName() const {
    return argument ? "VRQTEXT.FR$" : "VRQTEXT.BAK";
  }
  std::string listName() const { return argument ? "VRQLST.FRE" : "VRQLST"; }
  std::string directory() const {
    return std::string("C:\\VRQ\\GEN\\") + (argument ? "FRE" : "LANG");
  }
  std::string text() const {
    std::string bytes = support::textFile(records);
    if (overlay.size() >= bytes.size())
      return overlay;
    return bytes.replace(0, overlay.size(), overlay);
  }
  bool disturbed() const { return failure || busy != 0 || escAt; }
};

World parse(std::string_view input) {
  std::string header(input.substr(0, HEADER));
  header.resize(HEADER, '\0');
  input.remove_prefix(std::min(HEADER, input.size()));
  auto byte = [&](int i) { return static_cast<unsigned char>(header[i]); };

  World w;
  w.argument = byte(0) & 1;
  w.listFile = byte(0) & 2;
  w.redirected = byte(0) & 4;
  w.failure = byte(0) & 8;
  w.shortTransfer = byte(0) & 16;
  w.emptyDirectory = byte(0) & 32;
  w.backup = byte(0) >> 6;
  w.records = byte(1);
  w.failAt = 1 + (byte(2) | byte(3) << 8);
  w.error = ERRORS[byte(4) & 7];
  w.times = 1 + (byte(4) >> 3 & 3);
  w.busy = byte(5) & 3;
  w.busyExclusive = byte(5) & 4;
  w.busySeconds = byte(5) >> 3;
  if (!(byte(6) & 0x80))
    w.escAt = byte(6);

  std::vector<std::string_view> sections;
  for (std::size_t at = 0; sections.size() < 3;) {
    std::size_t end = input.find(SEPARATOR, at);
    if (end == std::string_view::npos || sections.size() == 2) {
      sections.push_back(input.substr(std::min(at, input.size())));
      break;
    }
    sections.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  sections.resize(3);
  w.overlay = sections[0];
  w.list = sections[1];
  std::string_view names = sections[2];
  for (std::size_t at = 0; at < names.size() && w.names.size() < MAX_NAMES;) {
    std::size_t end = std::min(names.find('\n', at), names.size());
    std::string name(names.substr(at, end - at));
    // A name is shown on the screen: one that reads like a failure message
    // would pass for one.
    if (!name.empty() && !support::PromiseWatch::hasFailureMessage(name))
      w.names.push_back(name);
    at = end + 1;
  }
  return w;
}

void build(FakePlatform &fake, const World &w) {
  fake.setOutputRedirected(w.redirected);
  std::string text = w.text();
  fake.addFile(w.textName(), text);
  if (w.listFile)
    fake.addFile(w.listName(), w.list);
  if (w.backup == 1)
    fake.addFile(w.backupName(), "an old backup");
  else if (w.backup == 2)
    fake.addFile(w.backupName(), "a read-only backup", true);
  else if (w.backup == 3)
    fake.addFile(w.backupName(), text + std::string(100, 'B'));
  if (w.emptyDirectory)
    fake.addDirectory(w.directory());
  for (const std::string &name : w.names)
    fake.addFile(w.directory() + "\\" + name, "x");
  if (w.busy != 0) {
    std::string held = w.busy == 1   ? w.textName()
                       : w.busy == 2 ? w.backupName()
                                     : w.listName();
    fake.hold(held,
              w.busyExclusive ? FakePlatform::Hold::Exclusive
                              : FakePlatform::Hold::Shared,
              w.busySeconds == 31 ? -1 : w.busySeconds);
  }
  if (w.escAt)
    fake.pressKey(27, *w.escAt);
}

// What the rules make of the world when nothing disturbs the run: its
// record writes in order and its status.
struct RunModel {
  std::vector<RecordWrite> writes;
  int status = 0;
};

RunModel model(const World &w) {
  RunModel run;
  if (w.backup == 2) {
    run.status = DOS_ACCESS_DENIED; // the backup cannot be written
    return run;
  }
  std::string text = w.text();
  std::size_t count = text.size() / RECORD_SIZE;
  if (w.listFile) {
    ListModel list = referenceListPass(w.list, count);
    run.writes = list.writes;
    if (list.fails) {
      run.status = 1;
      return run;
    }
  }
  text = applied(text, run.writes, run.writes.size());

  // The directory as the platform lists it.
  FakePlatform twin;
  build(twin, w);
  std::vector<DirectoryEntry> entries;
  if (!twin.searchDirectory(w.directory() + "\\*.*", entries)) {
    run.status = 1;
    return run;
  }
  for (const DirectoryEntry &entry : entries) {
    if (!entry.dosName)
      continue;
    std::size_t dot = entry.name.find('.');
    if (dot == std::string::npos)
      continue;
    // DOS opens these names as devices, whatever the extension.
    std::string base = entry.name.substr(0, dot);
    bool numbered =
        base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
        (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
    if (numbered || base == "CON" || base == "PRN" || base == "AUX" ||
        base == "NUL" || base == "CLOCK$")
      continue;
    ReferenceNumber n =
        referenceLeadingNumber(std::string_view(entry.name).substr(dot + 1));
    if (n.negative || n.magnitude < 1)
      continue;
    std::string reference = "%" + w.directory() + "\\" + entry.name;
    if (reference.size() > RECORD_TEXT_WIDTH)
      continue; // a cut reference would name another file
    if (!selectsRecord(n, count)) {
      run.status = 1;
      return run;
    }
    auto r = static_cast<std::size_t>(n.magnitude);
    RecordWrite write{r, recordOf(text[r * RECORD_SIZE], reference)};
    text.replace(r * RECORD_SIZE, RECORD_SIZE, write.bytes);
    run.writes.push_back(write);
  }
  return run;
}

// True when the injected failure hit an operation the test accepts.
bool injectedInto(const FakePlatform &fake, const World &w,
                  const std::function<bool(const std::string &)> &accepts) {
  if (!w.failure || w.shortTransfer)
    return false;
  const std::vector<std::string> &operations = fake.operations();
  for (int k = w.failAt; k < w.failAt + w.times; ++k)
    if (k <= static_cast<int>(operations.size()) && accepts(operations[k - 1]))
      return true;
  return false;
}

// A temporary file, or the new copy of a backup, may stay only where the
// file system refused to remove it: when the injected failure hit its
// removal.
bool refusedRemoval(const FakePlatform &fake, const World &w,
                    const std::string &violation) {
  for (std::string_view prefix :
       {"temporary file left behind: ", "file left behind: "}) {
    if (violation.rfind(prefix, 0) != 0)
      continue;
    std::string file = violation.substr(prefix.size());
    return injectedInto(fake, w, [&](const std::string &op) {
      if (op.rfind("remove ", 0) == 0)
        return fake.key(op.substr(7)) == file;
      // A replacement goes by the file it would replace, and lies beside it
      // under its hidden name.
      if (op.rfind("discardReplacement ", 0) == 0) {
        std::string target = fake.key(op.substr(19));
        std::size_t slash = target.rfind('\\') + 1;
        std::string hidden =
            target.substr(0, slash) +
            toUpperDos(besideName(target.substr(slash), REPLACEMENT_SUFFIX));
        return file.rfind(hidden, 0) == 0;
      }
      return false;
    });
  }
  return false;
}

void check(std::string_view input) {
  World w = parse(input);
  // The runs the rules allow: the world as built, and, where the failure
  // made the list file's existence test (or the backup's hold) answer "not
  // found", the world without it.
  std::vector<RunModel> runs = {model(w)};

  FakePlatform fake;
  build(fake, w);
  if (w.failure)
    fake.failAt(w.failAt, w.error, w.shortTransfer, w.times);

  const std::string original = w.text();
  int status;
  std::vector<std::string> broken;
  {
    support::PromiseWatch watch(fake, w.textName(), w.backupName());
    const char *argv[] = {"DIZIVAV", "fre"};
    status = support::statusOf(
        [&] { runLanguageUpdate(fake.platform(), w.argument ? 2 : 1, argv); });
    if (w.listFile && w.error == DOS_FILE_NOT_FOUND &&
        injectedInto(fake, w, [&](const std::string &op) {
          return op == "exists " + w.listName();
        })) {
      World without = w;
      without.listFile = false;
      runs.push_back(model(without));
    }
    // Likewise a backup whose hold was told "not found": it is replaced as
    // if it had not been there.
    if (w.backup != 0 && w.error == DOS_FILE_NOT_FOUND &&
        injectedInto(fake, w, [&](const std::string &op) {
          return op == "openExclusiveHold " + w.backupName();
        })) {
      World without = w;
      without.backup = 0;
      runs.push_back(model(without));
    }
    std::vector<std::set<std::string>> allowed(original.size() / RECORD_SIZE);
    for (const RunModel &run : runs)
      for (const RecordWrite &write : run.writes)
        allowed[write.record].insert(write.bytes);
    broken = watch.violations(status, &allowed);
  }
  std::string now = fake.fileBytes(w.textName());
  // Built only for a report: it is long.
  auto context = [&] {
    return "\nstatus " + std::to_string(status) + ", want " +
           std::to_string(runs[0].status) + " undisturbed\noutput " +
           shown(fake.output()) + "\ntext file " + shown(now);
  };
  if (status == support::STILL_RUNNING)
    fault("the run returned" + context());
  for (const std::string &b : broken)
    if (!refusedRemoval(fake, w, b))
      fault(b + context());

  bool passedThrough = false;
  bool complete = false;
  for (const RunModel &run : runs) {
    for (std::size_t k = 0; k <= run.writes.size() && !passedThrough; ++k)
      passedThrough = now == applied(original, run.writes, k);
    complete =
        complete || (run.status == 0 &&
                     now == applied(original, run.writes, run.writes.size()));
  }
  if (!passedThrough)
    fault("the text file is no state the run passes through" + context());
  if (status == 0 && !complete)
    fault("status 0 after an incomplete run" + context());
  const RunModel &want = runs[0];
  if (!w.disturbed() &&
      (status != want.status ||
       now != applied(original, want.writes, want.writes.size())))
    fault("an undisturbed run ended otherwise than the rules say" + context());
}

} // namespace
} // namespace dizivav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  dizivav::fuzz::check(
      std::string_view(reinterpret_cast<const char *>(data), size));
  return 0;
}
