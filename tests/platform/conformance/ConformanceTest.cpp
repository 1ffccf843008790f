// The file-system and console contracts every backend keeps, as tables of
// rows run on each of them: a backend that differs from the others fails
// the row.

#include "World.h"

#include "platform/DosError.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

namespace dizivav::conformance {
namespace {

// One contract as data. The name ends up in the gtest test name, so it holds letters and digits
// only and must not occur twice in the table. The check gets a World and that World's own
// FileSystem.
struct Row {
  const char *name;
  // Returns void because the ASSERT macros leave a function with a bare return. A failed ASSERT
  // therefore ends the row's check at that point.
  std::function<void(World &, FileSystem &)> check;
  // Run only on a backend whose runs can be interrupted.
  bool interrupts = false;
};

// Reads a file to its end of data, in pieces of the size given.
std::string readAll(FileSystem &, File &fd, std::size_t piece = 7) {
  // The result is what the descriptor hands over in its present mode, from its present position,
  // so the same file can read differently after a seek or setMode.
  std::string all;
  std::vector<char> buffer(piece);
  // A failed read returns -1 and ends the loop just as the end of data does. An error thus shows
  // up as text that is too short in the caller's comparison.
  for (long n; (n = fd.read(buffer.data(), buffer.size())) > 0;)
    all.append(buffer.data(), static_cast<std::size_t>(n));
  return all;
}

// Flattens a search into one list of strings, so that order, names and failure are checked by a
// single comparison. An entry without a DOS form is marked "host:", and a failed search gives
// "error 2" for file not found.
std::vector<std::string> search(FileSystem &fs, const std::string &pattern) {
  std::vector<DirectoryEntry> entries;
  std::vector<std::string> names;
  // There is no early return: entries left behind by a failed search would follow the error text
  // and spoil the comparison.
  if (!fs.searchDirectory(pattern, entries))
    names.push_back("error " + std::to_string(fs.lastError()));
  for (const DirectoryEntry &e : entries)
    names.push_back(e.dosName ? e.name : "host:" + e.name);
  return names;
}

using Names = std::vector<std::string>;

// An open that fails with the DOS error given.
// A failed operation: -1, or no file.
bool failed(long long result) { return result == -1; }
// The overload for opens, which report failure by an empty object and not by -1. Taking a const
// reference lets it accept the temporary that an open returns.
bool failed(const File &file) { return !file; }

// Expects the name fs in the scope of the caller, also for calls on a File, since those report
// their error through the same FileSystem. The call is evaluated once, and a returned temporary is
// destroyed before lastError is read, so destroying an empty File must leave the error alone. The
// do-while makes the two checks one statement.
#define EXPECT_REFUSED(call, error)                                            \
  do {                                                                         \
    EXPECT_TRUE(failed(call));                                                 \
    EXPECT_EQ(fs.lastError(), (error));                                        \
  } while (0)

// Cases keep pointers into this table, so it must live as long as the tests do. Rows do not build
// on each other: each test makes a new World, and files that a row needs are added by the row
// itself. Plain names are relative to C:\VRQ\GEN.
const Row ROWS[] = {
    // --- Names -------------------------------------------------------------
    {"EverySpellingOfANameIsOneFile",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "x");
       // A second file without an extension, so that both "VRQTEXT" and "VRQTEXT." have something
       // to name: a trailing dot means an empty extension.
       w.addFile("VRQTEXT", "y");
       // The spellings differ in case, a doubled separator, a path from the root, a leading ".\"
       // and a drive without a root, which counts from that drive's current directory.
       for (const char *path :
            {"VRQTEXT.FRE", "vrqtext.Fre", "C:\\VRQ\\GEN\\VRQTEXT.FRE",
             "c:\\vrq\\\\gen\\VrqText.fre", "\\VRQ\\GEN\\VRQTEXT.FRE",
             ".\\VRQTEXT.FRE", "C:VRQTEXT.FRE", "VRQTEXT.", "VRQTEXT"})
         EXPECT_TRUE(fs.exists(path)) << path;
     }},
    {"APathWithoutADosFormNamesNoFile",
     [](World &w, FileSystem &fs) {
       // The file exists, so "..\GEN\VRQTEXT" would reach it if ".." were followed; it must not
       // be. The other paths fail on a name of 11 characters where DOS has 8, a file used as a
       // directory, and a missing directory.
       w.addFile("VRQTEXT", "x");
       for (const char *path : {"NOPE", "..\\GEN\\VRQTEXT", "VRQTEXTLONG.FRE",
                                "VRQTEXT\\X", "NODIR\\VRQTEXT"}) {
         EXPECT_FALSE(fs.exists(path)) << path;
         // A false from exists also sets the error, and it is the one an open of the same path
         // gives.
         EXPECT_EQ(fs.lastError(), DOS_FILE_NOT_FOUND) << path;
         EXPECT_REFUSED(fs.openSharedRead(path), DOS_FILE_NOT_FOUND);
       }
       // An output open creates a missing file but no missing directory. The answer is file not
       // found, not an error of its own for the path.
       EXPECT_REFUSED(fs.openExclusiveOutput("NODIR\\NEW"), DOS_FILE_NOT_FOUND);
       EXPECT_REFUSED(fs.openExclusiveOutput("..\\NEW"), DOS_FILE_NOT_FOUND);
     }},
    {"ADirectoryIsNoFile",
     [](World &w, FileSystem &fs) {
       w.addDirectory("FRE");
       // The two questions differ on a directory: exists says there is no such file, while opens
       // and remove say access denied.
       EXPECT_FALSE(fs.exists("FRE"));
       EXPECT_EQ(fs.lastError(), DOS_FILE_NOT_FOUND);
       EXPECT_REFUSED(fs.openSharedRead("FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveUpdate("FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveOutput("FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.remove("FRE"), DOS_ACCESS_DENIED);
     }},
    {"AHostNameShowsToDosInCodePage437",
     [](World &w, FileSystem &fs) {
       // As the DOS emulators show it: É is 0x90, é 0x82, and 日本 has no
       // form, so it is listed as the host's own name only.
       w.addDirectory("CAFÉ");
       // Host names are written as UTF-8 in the source and DOS names as code page 437 bytes in hex
       // escapes, so the two sides of the translation can be told apart in each line.
       w.addFile("CAFÉ\\ÉTÉ.12", "summer");
       w.addFile("CAFÉ\\café.13", "");
       w.addFile("CAFÉ\\日本.14", "");
       // café.13 is listed as CAF plus 0x82, since only a to z are upper-cased and é stays é. It
       // comes first because C (0x43) sorts below 0x90; the name without a DOS form comes last.
       EXPECT_EQ(search(fs, "CAF\x90\\*.*"),
                 (Names{"CAF\x82.13", "\x90T\x90.12", "host:日本.14"}));
       EXPECT_EQ(search(fs, "CAF\x90\\\x90*.*"), (Names{"\x90T\x90.12"}));
       // Here the plain letters are lower case and the 0x90 bytes are unchanged, so the name still
       // matches after a to z are folded.
       EXPECT_TRUE(fs.exists("caf\x90\\\x90t\x90.12"));
       File fd = fs.openSharedRead("C:\\VRQ\\GEN\\CAF\x90\\\x90T\x90.12");
       ASSERT_TRUE(fd);
       EXPECT_EQ(readAll(fs, fd), "summer");
       EXPECT_EQ(fd.close(), 0);
       // DOS upper-cases a to z only; the host's UTF-8 bytes name nothing.
       for (const char *path : {"CAF\x90\\\x82T\x82.12", "CAF\x82\\\x90T\x90.12",
                                "CAF\xc3\x89\\\x90T\x90.12"}) {
         // The paths put é for É in the file name, then in the directory name, then spell the
         // directory's É as its two UTF-8 bytes. Folding accented letters or passing bytes through
         // to the host would wrongly find the file.
         EXPECT_FALSE(fs.exists(path)) << path;
         EXPECT_EQ(fs.lastError(), DOS_FILE_NOT_FOUND) << path;
       }
       // A file made under a DOS name gets its characters as the host name.
       fd = fs.openExclusiveOutput("CAF\x90\\N\x90W.\x82T");
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.close(), 0);
       // The way back of the same translation: 0x90 becomes É and 0x82 becomes é, which keeps its
       // lower case in the host name.
       EXPECT_TRUE(w.has("CAFÉ\\NÉW.éT"));
       EXPECT_EQ(search(fs, "CAF\x90\\N*.*"), (Names{"N\x90W.\x82T"}));
     }},
    {"TheCurrentDirectoryIsFullWithItsDrive",
     [](World &, FileSystem &fs) {
       // Rows with absolute paths, such as C:\VRQ\GEN\VRQTEXT.FRE, rely on this directory.
       EXPECT_EQ(fs.currentDirectory(), "C:\\VRQ\\GEN");
     }},

    // --- Sharing -------------------------------------------------------------
    {"AReaderElsewhereRefusesExclusiveOpensOnly",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       // The flag tells a reader (false) from an exclusive holder (true). The hold comes from
       // outside this FileSystem, so a backend cannot pass by tracking its own opens alone.
       w.holdElsewhere("VRQTEXT.FRE", false);
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       // An output open empties an existing file, so the refusal has to come before the emptying.
       // A backend that truncates while opening and asks for the lock afterwards would lose the
       // text.
       EXPECT_REFUSED(fs.openExclusiveOutput("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveHold("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       File fd = fs.openSharedRead("VRQTEXT.FRE");
       EXPECT_TRUE(fd);
       EXPECT_EQ(readAll(fs, fd), "text");
       EXPECT_EQ(fd.close(), 0);
       // A refused output open leaves the file as it was.
       EXPECT_EQ(w.bytes("VRQTEXT.FRE"), "text");
     }},
    {"AnExclusiveHolderElsewhereRefusesEveryOpen",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       w.holdElsewhere("VRQTEXT.FRE", true);
       EXPECT_REFUSED(fs.openSharedRead("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       // Existence is answered without access to the contents, so a holder that keeps opens out
       // does not hide the file.
       EXPECT_TRUE(fs.exists("VRQTEXT.FRE"));
     }},
    {"ADosProgramReadingDenyWriteRefusesExclusiveOpensOnly",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       // The same contract against another kind of holder, a DOS program that reads and denies
       // others writing. A backend must notice this hold as well as that of the default holder.
       w.holdElsewhere("VRQTEXT.FRE", false, World::Holder::DosProgram);
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveOutput("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       File fd = fs.openSharedRead("VRQTEXT.FRE");
       EXPECT_TRUE(fd);
       EXPECT_EQ(fd.close(), 0);
       EXPECT_EQ(w.bytes("VRQTEXT.FRE"), "text");
     }},
    {"ADosProgramHoldingDenyAllRefusesEveryOpen",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       w.holdElsewhere("VRQTEXT.FRE", true, World::Holder::DosProgram);
       // Even the shared read is refused here, unlike with the deny-write reader of the row
       // before.
       EXPECT_REFUSED(fs.openSharedRead("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveHold("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
     }},
    {"AnExclusiveOpenLocksOutEveryOtherUntilClosed",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       File fd = fs.openExclusiveUpdate("VRQTEXT.FRE");
       ASSERT_TRUE(fd);
       // Both opens come from the same run. Locks that belong to a whole process, as POSIX record
       // locks do, would let them through, so a backend has to make opens of one process exclude
       // each other too.
       EXPECT_REFUSED(fs.openSharedRead("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_EQ(fd.close(), 0);
       // The lock must be gone as soon as close returns, not when the File object is destroyed:
       // the object is still here and is given the new open.
       fd = fs.openSharedRead("VRQTEXT.FRE");
       EXPECT_TRUE(fd);
       EXPECT_EQ(fd.close(), 0);
     }},
    {"SharedReadsShareAndKeepExclusiveOpensOut",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQLST.FRE", "list");
       File one = fs.openSharedRead("VRQLST.FRE");
       // The other case on purpose: sharing goes by the file and not by the spelling it was opened
       // under.
       File two = fs.openSharedRead("vrqlst.fre");
       EXPECT_TRUE(one);
       EXPECT_TRUE(two);
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQLST.FRE"), DOS_ACCESS_DENIED);
       EXPECT_EQ(one.close(), 0);
       EXPECT_EQ(two.close(), 0);
     }},
    {"AReadOnlyFileRefusesEveryWrite",
     [](World &w, FileSystem &fs) {
       w.addReadOnlyFile("VRQTEXT.FR$", "backup");
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FR$"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveOutput("VRQTEXT.FR$"), DOS_ACCESS_DENIED);
       // A hold counts as a write here although it changes no bytes, so the read-only state
       // refuses it as it refuses an update.
       EXPECT_REFUSED(fs.openExclusiveHold("VRQTEXT.FR$"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.remove("VRQTEXT.FR$"), DOS_ACCESS_DENIED);
       File fd = fs.openSharedRead("VRQTEXT.FR$");
       EXPECT_TRUE(fd);
       EXPECT_EQ(fd.close(), 0);
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "backup");
     }},
    {"ExclusiveOutputCreatesAMissingFileAndEmptiesAnExistingOne",
     [](World &w, FileSystem &fs) {
       File fd = fs.openExclusiveOutput("new.out");
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.close(), 0);
       EXPECT_TRUE(fs.exists("NEW.OUT"));
       // The lower-case name given to the open is found again as NEW.OUT, and a file that nothing
       // was written to exists with no bytes.
       EXPECT_EQ(w.bytes("NEW.OUT"), "");
       w.addFile("OLD.OUT", "old bytes");
       fd = fs.openExclusiveOutput("OLD.OUT");
       ASSERT_TRUE(fd);
       // The old bytes are gone right after the open, before a write or a close.
       EXPECT_EQ(fd.length(), 0);
       EXPECT_EQ(fd.close(), 0);
     }},
    {"AHoldLeavesTheBytesAndAMissingFileIsNotFound",
     [](World &w, FileSystem &fs) {
       // Unlike an output open, a hold does not create the file that it misses.
       EXPECT_REFUSED(fs.openExclusiveHold("VRQTEXT.FR$"), DOS_FILE_NOT_FOUND);
       w.addFile("VRQTEXT.FR$", "backup");
       File fd = fs.openExclusiveHold("VRQTEXT.FR$");
       ASSERT_TRUE(fd);
       // The hold is exclusive even though its owner changes nothing: readers are kept out until
       // it is closed.
       EXPECT_REFUSED(fs.openSharedRead("VRQTEXT.FR$"), DOS_ACCESS_DENIED);
       EXPECT_EQ(fd.close(), 0);
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "backup");
     }},

    // --- Descriptors -------------------------------------------------------
    {"TextReadsDropCarriageReturnsAndEndAtCtrlZ",
     [](World &w, FileSystem &fs) {
       // The literal is split because c is a hex digit and would otherwise be taken into the \x1a
       // escape. The count of 7 ends the file at the last carriage return.
       w.addFile("IN", std::string("a\r\nb\x1a" "c\r\n", 7));
       File fd = fs.openSharedRead("IN");
       ASSERT_TRUE(fd);
       // With pieces of 1 and 2 the carriage return, the line feed and the Ctrl-Z fall into
       // different reads; with 64 they come in one. The text must be the same.
       for (std::size_t piece : {1u, 2u, 64u}) {
         // Needed in each round: the round before ended at the Ctrl-Z, and a seek is what clears
         // that end.
         EXPECT_EQ(fd.seek(0), 0);
         EXPECT_EQ(readAll(fs, fd, piece), "a\nb") << piece;
         char c;
         EXPECT_EQ(fd.read(&c, 1), 0) << "the end of data stays";
       }
       EXPECT_EQ(fd.close(), 0);
     }},
    {"ATextReadKeepsTheDataOfOneRawRead",
     [](World &w, FileSystem &fs) {
       // As DOS's text mode: the carriage returns of the bytes read are
       // dropped, and no more is read to make up for them.
       w.addFile("IN", "a\r\nb\r\nc");
       File fd = fs.openSharedRead("IN");
       ASSERT_TRUE(fd);
       char buffer[4];
       // Four raw bytes, a, CR, LF and b, give three bytes of text. A short count is thus no sign
       // of the end of data, and callers have to go on until they get 0.
       EXPECT_EQ(fd.read(buffer, sizeof buffer), 3);
       EXPECT_EQ(std::string(buffer, 3), "a\nb");
       EXPECT_EQ(readAll(fs, fd), "\nc");
       EXPECT_EQ(fd.close(), 0);
     }},
    {"ASeekClearsTheEndOfTextData",
     [](World &w, FileSystem &fs) {
       w.addFile("IN", std::string("ab\x1a" "cd", 5));
       File fd = fs.openSharedRead("IN");
       ASSERT_TRUE(fd);
       EXPECT_EQ(readAll(fs, fd), "ab");
       // The Ctrl-Z is at offset 2, so position 3 is just behind it. The end of data belongs to
       // the reading so far and not to the file, which is why the rest can still be read.
       EXPECT_EQ(fd.seek(3), 3);
       EXPECT_EQ(readAll(fs, fd), "cd");
       EXPECT_EQ(fd.close(), 0);
     }},
    {"AReadOfOnlyCarriageReturnsIsNoEndOfData",
     [](World &w, FileSystem &fs) {
       w.addFile("IN", "\r\r\r\rx");
       File fd = fs.openSharedRead("IN");
       ASSERT_TRUE(fd);
       char buffer[2];
       // Two raw reads of two bytes hold carriage returns only. Returning 0 for them would read as
       // the end of data, so the read has to go on until a byte is left over or the file really
       // ends: the third brings the x.
       EXPECT_EQ(fd.read(buffer, 2), 1);
       EXPECT_EQ(buffer[0], 'x');
       EXPECT_EQ(fd.close(), 0);
     }},
    {"TextWritesTurnLineFeedsIntoCrLf",
     [](World &w, FileSystem &fs) {
       File fd = fs.openExclusiveOutput("OUT");
       ASSERT_TRUE(fd);
       // The result counts the caller's bytes, 4, although 6 reach the file. A caller that
       // compares the result with its length would otherwise see a failed write.
       EXPECT_EQ(fd.write("a\nb\n", 4), 4);
       fd.setMode(FileMode::Binary);
       // The mode takes effect from the next write on: the line feeds before it have their
       // carriage return, this one has none.
       EXPECT_EQ(fd.write("c\n", 2), 2);
       EXPECT_EQ(fd.close(), 0);
       EXPECT_EQ(w.bytes("OUT"), "a\r\nb\r\nc\n");
     }},
    {"BinaryDescriptorsPassBytesUnchanged",
     [](World &w, FileSystem &fs) {
       // Holds each byte that text mode would treat specially, and a NUL, which is why the length
       // is given.
       std::string bytes("\r\n\x1a\0z", 5);
       w.addFile("VRQTEXT.FRE", bytes);
       // An update open starts in binary, while shared reads and output opens start in text mode.
       // No setMode is called here, so this default is part of what is checked.
       File fd = fs.openExclusiveUpdate("VRQTEXT.FRE");
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.length(), 5);
       EXPECT_EQ(readAll(fs, fd), bytes);
       EXPECT_EQ(fd.seek(1), 1);
       // Writes a line feed over the one already at offset 1. In text mode a CR LF would go out
       // instead and overwrite the Ctrl-Z at offset 2, which the last comparison would show.
       EXPECT_EQ(fd.write("\n", 1), 1);
       EXPECT_EQ(fd.seek(7), 7); // past the end is a position too
       EXPECT_EQ(fd.close(), 0);
       // Still five bytes: a seek past the end does not lengthen the file by itself.
       EXPECT_EQ(w.bytes("VRQTEXT.FRE"), std::string("\r\n\x1a\0z", 5));
     }},
    {"TextReadsSwitchedToBinaryKeepEveryByte",
     [](World &w, FileSystem &fs) {
       w.addFile("IN", "a\r\n\x1a");
       File fd = fs.openSharedRead("IN");
       ASSERT_TRUE(fd);
       // Switched before the first read, so no byte has gone through the text rules yet.
       fd.setMode(FileMode::Binary);
       EXPECT_EQ(readAll(fs, fd), "a\r\n\x1a");
       EXPECT_EQ(fd.close(), 0);
     }},
    {"ANegativeSeekIsAnInvalidFunction",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       File fd = fs.openExclusiveUpdate("VRQTEXT.FRE");
       ASSERT_TRUE(fd);
       // The position is refused as such and nothing is clamped to 0. The File stays open, as the
       // close shows.
       EXPECT_REFUSED(fd.seek(-1), DOS_INVALID_FUNCTION);
       EXPECT_EQ(fd.close(), 0);
     }},
    {"ATransferAgainstTheOpenModeIsABadHandle",
     [](World &w, FileSystem &fs) {
       w.addFile("IN", "text");
       File in = fs.openSharedRead("IN");
       File out = fs.openExclusiveOutput("OUT");
       ASSERT_TRUE(in);
       ASSERT_TRUE(out);
       char c;
       // A File that is open but not for this direction gives the same error as a closed one.
       EXPECT_REFUSED(in.write("x", 1), DOS_BAD_HANDLE);
       EXPECT_REFUSED(out.read(&c, 1), DOS_BAD_HANDLE);
       EXPECT_EQ(in.close(), 0);
       EXPECT_EQ(out.close(), 0);
       EXPECT_EQ(w.bytes("IN"), "text");
     }},
    {"AClosedFileIsABadHandle",
     [](World &w, FileSystem &fs) {
       w.addFile("IN", "text");
       File fd = fs.openSharedRead("IN");
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.close(), 0);
       char c;
       EXPECT_REFUSED(fd.read(&c, 1), DOS_BAD_HANDLE);
       // A size of 1 has room for the terminator only, yet the answer is an error and not an empty
       // line: the check for a closed File comes before the one for room.
       EXPECT_REFUSED(fd.readLine(&c, 1), DOS_BAD_HANDLE);
       EXPECT_REFUSED(fd.length(), DOS_BAD_HANDLE);
       EXPECT_REFUSED(fd.seek(0), DOS_BAD_HANDLE);
       EXPECT_REFUSED(fd.write("x", 1), DOS_BAD_HANDLE);
       // A second close is an error too, not a silent success.
       EXPECT_REFUSED(fd.close(), DOS_BAD_HANDLE);
       // A File moved away is closed where it was.
       File other = fs.openSharedRead("IN");
       // Moving hands over the open file and leaves the source closed, so using the source
       // afterwards is a defined error and not a second owner of the same file.
       File moved = std::move(other);
       EXPECT_REFUSED(other.read(&c, 1), DOS_BAD_HANDLE);
       EXPECT_EQ(moved.read(&c, 1), 1);
     }},
    {"ATransferAgainstTheOpensAccessIsABadHandle",
     [](World &w, FileSystem &fs) {
       w.addFile("IN", "text");
       File reader = fs.openSharedRead("IN");
       File writer = fs.openExclusiveOutput("OUT");
       char c;
       EXPECT_REFUSED(reader.write("x", 1), DOS_BAD_HANDLE);
       EXPECT_REFUSED(writer.read(&c, 1), DOS_BAD_HANDLE);
       // The size of 2 leaves room for a byte, so the refusal can only be for the access.
       EXPECT_REFUSED(writer.readLine(&c, 2), DOS_BAD_HANDLE);
       EXPECT_EQ(w.bytes("IN"), "text");
     }},

    // --- Lines ---------------------------------------------------------------
    {"LinesEndAfterTheirLineFeedAndAtCtrlZ",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQLST.FRE", std::string("one\r\ntwo\r\nthree\x1a" "four\n"));
       File stream = fs.openSharedRead("VRQLST.FRE");
       ASSERT_TRUE(stream);
       char line[8];
       EXPECT_EQ(stream.readLine(line, sizeof line), 4);
       EXPECT_STREQ(line, "one\n");
       // A buffer of 4 takes "two" and the terminator. The line feed is not lost: the next call
       // returns it as a line of its own, without the carriage return before it.
       EXPECT_EQ(stream.readLine(line, 4), 3); // size - 1 bytes at most
       EXPECT_STREQ(line, "two");
       EXPECT_EQ(stream.readLine(line, sizeof line), 1);
       EXPECT_STREQ(line, "\n");
       // The Ctrl-Z ends the last line without a line feed, and nothing behind it is seen.
       EXPECT_EQ(stream.readLine(line, sizeof line), 5);
       EXPECT_STREQ(line, "three");
       // At the end the result is 0 and the buffer is still set to an empty string, so an old line
       // cannot be taken for a new one.
       EXPECT_EQ(stream.readLine(line, sizeof line), 0);
       EXPECT_STREQ(line, "");
       EXPECT_EQ(stream.close(), 0);
     }},
    // Lines of every length, carriage returns anywhere (at the ends of the
    // read-ahead too), a Ctrl-Z late: the lines are the text's, cut after
    // each line feed and at 119 bytes.
    {"ManyLinesAreTheTextCutAtEachLineFeed",
     [](World &w, FileSystem &fs) {
       std::string bytes;
       // As 7 and 150 have no common factor, n * 7 % 150 runs through each length from 0 to 149.
       // For n = 0 the line is a bare line feed; for n = 1 it is seven a's, a lone CR, then x CR
       // LF.
       for (int n = 0; bytes.size() < 300000; ++n)
         bytes += std::string(static_cast<std::size_t>(n * 7 % 150), 'a') +
                  (n % 3 ? "\r" : "") + (n % 5 ? "x\r\n" : "\n");
       // Text without a line feed before the Ctrl-Z keeps the list of expected lines from ending
       // in an empty string, which the reading loop would never deliver.
       bytes += "tail\x1a" "after\n";
       w.addFile("VRQLST.FRE", bytes);
       std::vector<std::string> expected(1);
       for (char c : bytes.substr(0, bytes.find('\x1a'))) {
         // Dropped before the length is looked at, so carriage returns take no room in the 119
         // bytes.
         if (c == '\r')
           continue;
         // Tested before the byte is added: after 119 letters a line feed starts a new line and
         // stands there alone, as it does in the buffer of readLine.
         if (expected.back().size() == 119)
           expected.emplace_back();
         expected.back() += c;
         if (c == '\n')
           expected.emplace_back();
       }
       File stream = fs.openSharedRead("VRQLST.FRE");
       ASSERT_TRUE(stream);
       std::vector<std::string> lines;
       // 119 bytes and the terminator, which is where the limit in the expected lines comes from.
       // The two numbers must change together.
       char line[120];
       while (stream.readLine(line, sizeof line) > 0)
         lines.emplace_back(line);
       EXPECT_EQ(lines, expected);
       EXPECT_EQ(stream.close(), 0);
     }},
    {"AReadLineWithoutRoomReadsNothing",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQLST.FRE", "one\n");
       File stream = fs.openSharedRead("VRQLST.FRE");
       ASSERT_TRUE(stream);
       char line[8] = "kept";
       // With no room even for a terminator the buffer must stay untouched, which the word already
       // in it shows. The next call gets the whole line, so the position has not moved either.
       EXPECT_EQ(stream.readLine(line, 0), 0);
       EXPECT_STREQ(line, "kept");
       EXPECT_EQ(stream.readLine(line, sizeof line), 4);
       EXPECT_EQ(stream.close(), 0);
     }},
    {"TextWrittenAsLinesIsTextMode",
     [](World &w, FileSystem &fs) {
       File stream = fs.openExclusiveOutput("OUT");
       ASSERT_TRUE(stream);
       // The form of write that takes a string counts and translates like the one with a length: 3
       // for the caller, 4 bytes in the file.
       EXPECT_EQ(stream.write("a\nb"), 3);
       EXPECT_EQ(stream.close(), 0);
       EXPECT_EQ(w.bytes("OUT"), "a\r\nb");
     }},
    {"ReadsAndWritesAfterLinesGoOnWhereTheLinesEnded",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "one\ntwo\nthree\nfour\n");
       // An update is binary, so the bytes can be counted as they stand: "two" starts at 4,
       // "three" at 8 and "four" at 14.
       File fd = fs.openExclusiveUpdate("VRQTEXT.FRE");
       File &stream = fd;
       ASSERT_TRUE(stream);
       char line[16];
       char raw[4];
       EXPECT_EQ(stream.readLine(line, sizeof line), 4);
       EXPECT_STREQ(line, "one\n");
       // A backend that reads ahead for lines has its raw position far behind the first line by
       // now. The plain read must start at offset 4, where the line ended, and so must use up or
       // give back what was read ahead.
       EXPECT_EQ(fd.read(raw, sizeof raw), 4);
       EXPECT_EQ(std::string(raw, sizeof raw), "two\n");
       EXPECT_EQ(stream.readLine(line, sizeof line), 6);
       EXPECT_STREQ(line, "three\n");
       // Lands at offset 14, right after "three" and its line feed. Written at the raw position
       // after a read-ahead, it would be appended to the file instead.
       EXPECT_EQ(fd.write("FOUR", 4), 4);
       // After a seek the lines start again from there.
       EXPECT_EQ(fd.seek(0), 0);
       EXPECT_EQ(stream.readLine(line, sizeof line), 4);
       EXPECT_STREQ(line, "one\n");
       // After the seek and one line the position is 4, so this replaces "two" and leaves the
       // bytes around it alone.
       EXPECT_EQ(stream.write("ONE"), 3);
       EXPECT_EQ(stream.close(), 0);
       EXPECT_EQ(w.bytes("VRQTEXT.FRE"), "one\nONE\nthree\nFOUR\n");
     }},

    // --- Removal -------------------------------------------------------------
    {"RemoveDeletesAFileAndTellsAMissingOne",
     [](World &w, FileSystem &fs) {
       w.addFile("TMP1.$$$", "x");
       EXPECT_EQ(fs.remove("tmp1.$$$"), 0);
       EXPECT_FALSE(w.has("TMP1.$$$"));
       EXPECT_FALSE(fs.exists("TMP1.$$$"));
       EXPECT_REFUSED(fs.remove("TMP1.$$$"), DOS_FILE_NOT_FOUND);
     }},
    {"RemoveRefusesAFileThatIsOpen",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQLST.FRE", "list");
       File fd = fs.openSharedRead("VRQLST.FRE");
       ASSERT_TRUE(fd);
       // The run's own reader is enough for a refusal. Unix itself lets an open file be unlinked,
       // so a backend there has to look for the open before it deletes.
       EXPECT_REFUSED(fs.remove("VRQLST.FRE"), DOS_ACCESS_DENIED);
       EXPECT_EQ(fd.close(), 0);
       EXPECT_EQ(fs.remove("VRQLST.FRE"), 0);
     }},
    {"RemoveRefusesAFileHeldElsewhere",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQLST.FRE", "list");
       w.holdElsewhere("VRQLST.FRE", false);
       EXPECT_REFUSED(fs.remove("VRQLST.FRE"), DOS_ACCESS_DENIED);
       EXPECT_TRUE(w.has("VRQLST.FRE"));
     }},
    {"RemoveRefusesAFileADosProgramHolds",
     [](World &w, FileSystem &fs) {
       for (bool exclusive : {false, true}) {
         SCOPED_TRACE(exclusive ? "deny-all" : "deny-write reader");
         // A different file for each round, because the hold of the first round is still on when
         // the second begins.
         std::string name = exclusive ? "VRQLST.FRE" : "VRQLST.GER";
         w.addFile(name, "list");
         w.holdElsewhere(name, exclusive, World::Holder::DosProgram);
         EXPECT_REFUSED(fs.remove(name), DOS_ACCESS_DENIED);
         EXPECT_TRUE(w.has(name));
       }
     }},

    // --- Temporary names -----------------------------------------------------
    {"TemporaryNamesCountFromOneAndPassOverEveryNameTaken",
     [](World &w, FileSystem &fs) {
       // Two ways for a name to be taken: by a file in another case and by a directory. A count
       // that compares host names exactly, or looks at files only, would hand out TMP2 or TMP3.
       w.addFile("tmp2.$$$", "taken in lower case");
       w.addDirectory("TMP3.$$$");
       std::string first, second;
       File one = fs.createTemporary(first);
       File two = fs.createTemporary(second);
       ASSERT_TRUE(one);
       ASSERT_TRUE(two);
       EXPECT_EQ(first, "TMP1.$$$");
       // The first temporary is still open, so 1, 2 and 3 are taken and the count arrives at 4.
       EXPECT_EQ(second, "TMP4.$$$");
       EXPECT_EQ(one.close(), 0);
       EXPECT_EQ(two.close(), 0);
       EXPECT_EQ(w.bytes("tmp2.$$$"), "taken in lower case");
     }},
    {"ATemporaryIsAnExclusiveTextOutputThatRemoveRefusesWhileOpen",
     [](World &w, FileSystem &fs) {
       std::string name;
       File fd = fs.createTemporary(name);
       ASSERT_TRUE(fd);
       EXPECT_TRUE(fs.exists(name));
       EXPECT_REFUSED(fs.openSharedRead(name), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.remove(name), DOS_ACCESS_DENIED);
       EXPECT_EQ(fd.write("x\n", 2), 2);
       EXPECT_EQ(fd.close(), 0);
       // The line feed has become CR LF, which shows that a temporary starts in text mode like
       // other output opens.
       EXPECT_EQ(w.bytes(name), "x\r\n");
       EXPECT_EQ(fs.remove(name), 0);
       EXPECT_FALSE(w.has(name));
     }},

    // --- Directory search ------------------------------------------------------
    {"ASearchListsOrdinaryFilesInNameOrder",
     [](World &w, FileSystem &fs) {
       w.addDirectory("FRE");
       w.addFile("FRE\\secvio.12", "");
       w.addFile("FRE\\README.TXT", "");
       w.addReadOnlyFile("FRE\\LPSWRD.329", "");
       w.addFile("FRE\\notes.markdown", "");
       w.addFile("FRE\\NOEXT", "");
       w.addHiddenFile("FRE", "HIDDEN.1");
       w.addDirectory("FRE\\SUB.2");
       w.addFile("ELSE.3", "");
       // Lower-case host names are listed in upper case, and the read-only file is listed too. The
       // hidden file and the directory are left out, as is ELSE.3 one level up. An extension of
       // eight characters has no DOS form, so that name follows under its host spelling.
       EXPECT_EQ(search(fs, "FRE\\*.*"),
                 (Names{"LPSWRD.329", "NOEXT", "README.TXT", "SECVIO.12",
                        "host:notes.markdown"}));
       EXPECT_EQ(search(fs, "C:\\VRQ\\GEN\\FRE\\*.*"), search(fs, "FRE\\*.*"));
     }},
    {"ASearchHonoursItsPattern",
     [](World &w, FileSystem &fs) {
       w.addDirectory("FRE");
       w.addFile("FRE\\SECVIO.12", "");
       w.addFile("FRE\\SECOND", "");
       w.addFile("FRE\\README.TXT", "");
       w.addFile("FRE\\notes.markdown", "");
       EXPECT_EQ(search(fs, "FRE\\SEC*.*"), (Names{"SECOND", "SECVIO.12"}));
       // A pattern without a dot asks for an empty extension, so SECOND matches and SECVIO.12 does
       // not.
       EXPECT_EQ(search(fs, "FRE\\*"), (Names{"SECOND"}));
       EXPECT_EQ(search(fs, "FRE\\*.TXT"), (Names{"README.TXT"}));
       EXPECT_EQ(search(fs, "FRE\\SECVIO.?2"), (Names{"SECVIO.12"}));
       EXPECT_EQ(search(fs, "FRE\\*.X"), (Names{"error 2"}));
     }},
    {"ASearchInTheCurrentDirectory",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "");
       w.addDirectory("FRE");
       // The directory FRE matches the pattern by name but is no file, so it is not listed.
       EXPECT_EQ(search(fs, "*.*"), (Names{"VRQTEXT.FRE"}));
       EXPECT_EQ(search(fs, "C:*.*"), (Names{"VRQTEXT.FRE"}));
     }},
    {"ASearchThatFindsNoFileIsNotFound",
     [](World &w, FileSystem &fs) {
       w.addDirectory("EMPTY");
       w.addDirectory("DIRS\\SUB");
       w.addDirectory("ONLY");
       w.addHiddenFile("ONLY", "HIDDEN.1");
       w.addFile("AFILE", "");
       // Nothing to list and nowhere to look give the same error: an empty directory, one with
       // only a subdirectory, one with only a hidden file, a missing one, a file in its place, and
       // the parent.
       for (const char *pattern : {"EMPTY\\*.*", "DIRS\\*.*", "ONLY\\*.*",
                                   "NODIR\\*.*", "AFILE\\*.*", "..\\*.*"})
         EXPECT_EQ(search(fs, pattern), (Names{"error 2"})) << pattern;
     }},

    // --- Replacement and mark ---------------------------------------------------
    {"AReplacementIsInvisibleUntilCommittedThenTakesThePlace",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "new copy");
       w.addFile("VRQTEXT.FR$", "old backup");
       File model = fs.openSharedRead("VRQTEXT.FRE");
       Replacement fd = fs.createReplacement("VRQTEXT.FR$", model);
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.write("new copy", 8), 8);
       // While it is being written the new copy has to exist somewhere, but a search shows just
       // the two files that were there before.
       EXPECT_EQ(search(fs, "*.*"), (Names{"VRQTEXT.FR$", "VRQTEXT.FRE"}));
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "old backup");
       EXPECT_EQ(fd.commit(), 0);
       // The commit is the one step that changes what the name stands for. Up to it a reader gets
       // the whole old backup, after it the whole new one.
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "new copy");
       EXPECT_EQ(search(fs, "*.*"), (Names{"VRQTEXT.FR$", "VRQTEXT.FRE"}));
       EXPECT_EQ(model.close(), 0);
     }},
    {"AReplacementTakesThePlaceOfTheFileItsOwnHoldKeepsOut",
     [](World &w, FileSystem &fs) {
       // As a backup is made: the old one held, the new copy put in its place.
       w.addFile("VRQTEXT.FRE", "new copy");
       w.addFile("VRQTEXT.FR$", "old backup");
       // This hold stays open across the commit. It must keep others out without getting in the
       // way of the run's own replacement.
       File held = fs.openExclusiveHold("VRQTEXT.FR$");
       ASSERT_TRUE(held);
       File model = fs.openSharedRead("VRQTEXT.FRE");
       Replacement fd = fs.createReplacement("VRQTEXT.FR$", model);
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.write("new copy", 8), 8);
       EXPECT_EQ(fd.sync(), 0);
       EXPECT_EQ(fd.commit(), 0);
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "new copy");
       // Closed after the commit, when the name already stands for the new file. Closing must not
       // disturb that file.
       EXPECT_EQ(held.close(), 0);
       EXPECT_EQ(model.close(), 0);
       // The new file must be free of the old one's lock, or the next exclusive open would be
       // refused.
       File again = fs.openExclusiveUpdate("VRQTEXT.FR$");
       EXPECT_TRUE(again);
       EXPECT_EQ(again.close(), 0);
     }},
    {"AnUpdateMeetsTheFileThatWasReadOrWaitsForIt",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "records");
       File read = fs.openSharedRead("VRQTEXT.FRE");
       ASSERT_TRUE(read);
       // Another file takes the name since it was read.
       Replacement other = fs.createReplacement("VRQTEXT.FRE", read);
       ASSERT_TRUE(other);
       EXPECT_EQ(other.write("another", 7), 7);
       // Closed before the commit, so that no open reader can be the cause of the refusals below.
       EXPECT_EQ(read.close(), 0);
       EXPECT_EQ(other.commit(), 0);
       // Nobody holds the file now. It is refused because the name stands for another file than
       // the one this run read, and an update based on the old contents would overwrite the new
       // ones.
       EXPECT_REFUSED(fs.openExclusiveUpdate("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_REFUSED(fs.openExclusiveHold("VRQTEXT.FRE"), DOS_ACCESS_DENIED);
       EXPECT_EQ(w.bytes("VRQTEXT.FRE"), "another");
       // Once read again, it is the file read.
       File again = fs.openSharedRead("VRQTEXT.FRE");
       ASSERT_TRUE(again);
       EXPECT_EQ(again.close(), 0);
       // Reading the file again makes it the one this run knows, so the same open that was refused
       // before now succeeds.
       File update = fs.openExclusiveUpdate("VRQTEXT.FRE");
       EXPECT_TRUE(update);
     }},
    {"ADiscardedReplacementLeavesNoTrace",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       File model = fs.openSharedRead("VRQTEXT.FRE");
       Replacement fd = fs.createReplacement("VRQTEXT.FR$", model);
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.write("te", 2), 2);
       EXPECT_EQ(fd.discard(), 0);
       EXPECT_FALSE(fs.exists("VRQTEXT.FR$"));
       EXPECT_EQ(search(fs, "*.*"), (Names{"VRQTEXT.FRE"}));
       // Asks the host for its names, since a search would not show a forgotten hidden file.
       EXPECT_EQ(w.hostNames("."), (Names{"VRQTEXT.FRE"})) << "nothing hidden";
       // Nor is one that its owner lets go of without a commit.
       { Replacement dropped = fs.createReplacement("VRQTEXT.FR$", model); }
       EXPECT_EQ(w.hostNames("."), (Names{"VRQTEXT.FRE"}));
       // The Replacement discarded above is finished: a commit after that is refused and brings
       // nothing back.
       EXPECT_REFUSED(fd.commit(), DOS_BAD_HANDLE);
       EXPECT_EQ(model.close(), 0);
     }},
    {"AReplacementAnotherRunStillWritesKeepsThisOneWaiting",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "new copy");
       w.addFile("VRQTEXT.FR$", "old backup");
       w.addLeftover(".VRQTEXT.FR$.new");
       // The name is a dot, the target's name and ".new". Being held is what tells a replacement
       // still in work from a dead leftover.
       w.holdLeftover(".VRQTEXT.FR$.new");
       File model = fs.openSharedRead("VRQTEXT.FRE");
       // Refused as a busy file: the countdown waits for that run.
       EXPECT_REFUSED(fs.createReplacement("VRQTEXT.FR$", model),
                      DOS_ACCESS_DENIED);
       // The refused attempt must not clear the other run's file away, as it would a leftover that
       // nobody holds.
       EXPECT_TRUE(w.has(".VRQTEXT.FR$.new"));
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "old backup");
       EXPECT_EQ(model.close(), 0);
     }},
    {"AReadOnlyModelsReplacementKeepsNoLaterRunOut",
     [](World &w, FileSystem &fs) {
       w.addReadOnlyFile("VRQTEXT.FRE", "records");
       File model = fs.openSharedRead("VRQTEXT.FRE");
       Replacement fd = fs.createReplacement("VRQTEXT.FR$", model);
       ASSERT_TRUE(fd);
       EXPECT_EQ(fd.write("records", 7), 7);
       EXPECT_EQ(fd.commit(), 0);
       EXPECT_EQ(model.close(), 0);
       // An exclusive hold refuses read-only files, so this open fails if the model's read-only
       // state has gone over to the replacement. The next backup would then be locked out for
       // good.
       File held = fs.openExclusiveHold("VRQTEXT.FR$");
       EXPECT_TRUE(held);
       EXPECT_EQ(held.close(), 0);
     }},
    {"AReplacementNeedsItsDirectoryAndAModel",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       File model = fs.openSharedRead("VRQTEXT.FRE");
       EXPECT_REFUSED(fs.createReplacement("NODIR\\X", model),
                      DOS_FILE_NOT_FOUND);
       // A default File has never been opened and counts as closed, hence the bad handle.
       File closed;
       EXPECT_REFUSED(fs.createReplacement("VRQTEXT.FR$", closed),
                      DOS_BAD_HANDLE);
       Replacement none;
       // A Replacement that was never created can be asked to commit and answers with a plain
       // failure.
       EXPECT_EQ(none.commit(), -1);
       EXPECT_EQ(model.close(), 0);
     }},
    {"AReplacementClearsTheLeftoverOfAnEndedRunAndNothingElse",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "new copy");
       w.addFile("VRQTEXT.FR$", "old backup");
       // Left by a run that ended before its commit: the one name, so that
       // leftovers never pile up.
       w.addLeftover(".VRQTEXT.FR$.new");
       // Names of no replacement of VRQTEXT.FR$.
       const Names kept{".VRQTEXT.FR$.new2", ".VRQTEXT.FR$.newer",
                        ".VRQTEXT.FRE.new", "VRQTEXT.FR$", "VRQTEXT.FRE"};
       for (const char *name :
            {".VRQTEXT.FR$.new2", ".VRQTEXT.FR$.newer", ".VRQTEXT.FRE.new"})
         w.addLeftover(name);
       File model = fs.openSharedRead("VRQTEXT.FRE");
       // Succeeds although its working name is already there, since no run holds that file.
       // Compare the row above where the same name is held and the creation is refused.
       Replacement first = fs.createReplacement("VRQTEXT.FR$", model);
       ASSERT_TRUE(first);
       EXPECT_EQ(first.write("new copy", 8), 8);
       // A second replacement waits while the first is being written.
       EXPECT_REFUSED(fs.createReplacement("VRQTEXT.FR$", model),
                      DOS_ACCESS_DENIED);
       EXPECT_EQ(first.commit(), 0);
       EXPECT_EQ(model.close(), 0);
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "new copy");
       // The names that merely resemble the working name are untouched, and the working name
       // itself is gone, as the commit turned it into VRQTEXT.FR$. The expected names are in byte
       // order, so 2 comes before e and $ before E.
       EXPECT_EQ(w.hostNames("."), kept);
     }},
    {"AMarkIsFoundUntilRemovedAndNoSearchSeesIt",
     [](World &w, FileSystem &fs) {
       w.addFile("VRQTEXT.FRE", "text");
       EXPECT_EQ(fs.findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::None);
       // Both paths in any case, as DOS takes names.
       EXPECT_EQ(fs.placeMark("vrqtext.fre", "vrqtext.fr$"), 0);
       // This run placed it and is still going.
       EXPECT_EQ(fs.findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::InProgress);
       EXPECT_EQ(search(fs, "*.*"), (Names{"VRQTEXT.FRE"}));
       EXPECT_EQ(fs.removeMark("VRQTEXT.FRE"), 0);
       EXPECT_EQ(fs.findMark("VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::None);
       // Removing a mark that is not there is a success, so a cleanup can run twice.
       EXPECT_EQ(fs.removeMark("VRQTEXT.FRE"), 0);
       // A restore's, still going, is told by its kind.
       EXPECT_EQ(fs.placeMark("VRQTEXT.FRE", "VRQTEXT.FR$", MarkKind::Restore), 0);
       EXPECT_EQ(fs.findMark("VRQTEXT.FRE", "VRQTEXT.FR$"),
                 MarkFound::RestoreInProgress);
       EXPECT_EQ(fs.removeMark("VRQTEXT.FRE"), 0);
       // In a missing directory the question cannot be answered. That is reported as Unknown with
       // an error set, and must not be mixed up with None.
       EXPECT_EQ(fs.findMark("NODIR\\VRQTEXT.FRE", "VRQTEXT.FR$"), MarkFound::Unknown);
       EXPECT_EQ(fs.lastError(), DOS_FILE_NOT_FOUND);
     }},

    // --- Interrupts ----------------------------------------------------------
    {"AnInterruptWhileAReplacementIsWrittenLeavesNoHiddenFile",
     [](World &w, FileSystem &) {
       w.addFile("VRQTEXT.FRE", "new copy");
       w.addFile("VRQTEXT.FR$", "old backup");
       // The World drives the run that is interrupted, so the row's own FileSystem is not used.
       // What counts is what the host still has afterwards.
       EXPECT_EQ(w.interruptAt(World::Point::WritingReplacement), 130);
       EXPECT_EQ(w.hostNames("."), (Names{"VRQTEXT.FR$", "VRQTEXT.FRE"}));
       EXPECT_EQ(w.bytes("VRQTEXT.FR$"), "old backup");
     },
     true},
    {"AnInterruptWhileATemporaryIsWrittenDeletesIt",
     [](World &w, FileSystem &) {
       w.addFile("VRQLST.FRE", "list");
       // The temporary has an ordinary visible name, so unlike a hidden working file it would turn
       // up in the user's directory if it stayed.
       EXPECT_EQ(w.interruptAt(World::Point::WritingTemporary), 130);
       EXPECT_EQ(w.hostNames("."), (Names{"VRQLST.FRE"}));
     },
     true},

    // --- Memory ----------------------------------------------------------------
    {"AnAllocationOfNothingFails",
     [](World &w, FileSystem &) {
       Memory &memory = w.memory();
       // A request for nothing gives the same null as a failed one, so callers need not tell an
       // empty block from a real one.
       EXPECT_EQ(memory.allocate(0), nullptr);
       EXPECT_GT(memory.freeMemory(), 512u);
       EXPECT_NE(memory.allocate(512), nullptr);
     }},
    {"AllocatedMemoryIsZeroed",
     [](World &w, FileSystem &) {
       // Scribbled over and given back: the next allocation is likely to be
       // the same memory.
       for (int round = 0; round < 2; ++round) {
         // Freed at the end of each round, which lets the second round get the first one's bytes
         // back.
         std::unique_ptr<char[]> memory = w.memory().allocate(512);
         ASSERT_NE(memory, nullptr);
         EXPECT_TRUE(std::all_of(memory.get(), memory.get() + 512,
                                 [](char c) { return c == 0; }));
         // Without this the memory could be zero by chance, and the second round would prove
         // nothing.
         std::fill_n(memory.get(), 512, '\xff');
       }
     }},
    {"PreparedMemoryKeepsItsBytesAndTakesWrites",
     [](World &w, FileSystem &) {
       // Pages wholly inside and the parts of others at both ends, some of
       // them written before, some never.
       constexpr std::size_t SIZE = 5 * 4096 + 123;
       std::unique_ptr<char[]> memory = w.memory().allocate(SIZE);
       ASSERT_NE(memory, nullptr);
       // Only the first 4096 bytes are written. The rest, 16507 of the 20603, have never been
       // touched and must still read as zero after the preparation.
       for (std::size_t i = 0; i < 4096; ++i)
         memory[i] = static_cast<char>(i * 7);
       // Starting one byte in and ending at an odd size makes the range begin and end inside a
       // page. A backend that rounds to whole pages must not lose the bytes beside the range.
       w.memory().prepare(memory.get() + 1, SIZE - 1);
       w.memory().prepare(memory.get(), 0);
       // ASSERT stops at the first wrong byte, where EXPECT could report thousands. The expected
       // value is cut to a char as it was when written: i = 37 gives 259, stored as 3.
       for (std::size_t i = 0; i < SIZE; ++i)
         ASSERT_EQ(memory[i], i < 4096 ? static_cast<char>(i * 7) : '\0') << i;
       std::fill_n(memory.get(), SIZE, 'x');
       EXPECT_TRUE(std::all_of(memory.get(), memory.get() + SIZE,
                               [](char c) { return c == 'x'; }));
     }},
};

using Output = World::Output;

// The counterpart of Row for the console. The check asks the World for its Console itself, because
// each row chooses where the output goes.
struct ConsoleRow {
  const char *name;
  std::function<void(World &)> check;
};

// The screen is watched through the one thing callers read back of it:
// the cursor's row.
const ConsoleRow CONSOLE_ROWS[] = {
    {"ClearingPutsTheCursorHome",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       // The column comes first, then the row, both counted from 1.
       c.moveCursor(10, 12);
       EXPECT_EQ(c.cursorRow(), 12);
       c.clearScreen();
       EXPECT_EQ(c.cursorRow(), 1);
     }},
    {"AMoveOffTheScreenIsIgnored",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       c.moveCursor(5, 3);
       // Each pair has one coordinate just off the 80 by 25 screen. The move is dropped as a
       // whole: with clamping, (81, 1) would put the cursor on row 1 and (5, 0) likewise, and row
       // 3 would be lost.
       for (auto [column, row] : {std::pair{81, 1}, {1, 26}, {0, 5}, {5, 0}})
         c.moveCursor(column, row);
       EXPECT_EQ(c.cursorRow(), 3);
       c.moveCursor(80, 25);
       EXPECT_EQ(c.cursorRow(), 25);
     }},
    {"ALineFeedOfDirectOutputGoesOneRowDown",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       c.moveCursor(5, 3);
       c.directOutput("ab\n");
       EXPECT_EQ(c.cursorRow(), 4);
       // The carriage return goes to column 1, and the backspaces there must not climb to the end
       // of the row above. The bell moves nothing.
       c.directOutput("cd\r\b\b\a");
       EXPECT_EQ(c.cursorRow(), 4);
       c.clearToEndOfLine();
       EXPECT_EQ(c.cursorRow(), 4);
     }},
    {"DirectOutputWrapsAtTheRightEdge",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       c.moveCursor(75, 10);
       // Six characters fill columns 75 to 80 of row 10, and the other four go on row 11.
       c.directOutput("0123456789");
       EXPECT_EQ(c.cursorRow(), 11);
       c.moveCursor(1, 12);
       // 160 characters fill rows 12 and 13 exactly. The cursor is on row 14 already, so the wrap
       // happens as the last column is filled and not when the next character comes.
       c.directOutput(std::string(160, 'x'));
       EXPECT_EQ(c.cursorRow(), 14);
     }},
    {"BelowTheLastRowTheScreenScrolls",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       c.moveCursor(1, 25);
       c.directOutput("x\n\n");
       EXPECT_EQ(c.cursorRow(), 25);
       // Two letters fit in columns 79 and 80; the wrap after them scrolls the screen, as a line
       // feed on the last row does.
       c.moveCursor(79, 25);
       c.directOutput("wrap");
       EXPECT_EQ(c.cursorRow(), 25);
     }},
    {"MessagesMoveTheSameCursor",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       c.write("one\ntwo\n");
       EXPECT_EQ(c.cursorRow(), 3);
       c.writeNumber(-1);
       // With the two characters of "-1" that makes 87 on row 3, so the text runs over the 80
       // columns and ends on row 4.
       c.write(std::string(85, 'x'));
       EXPECT_EQ(c.cursorRow(), 4);
       c.moveCursor(1, 25);
       c.write("last\n");
       EXPECT_EQ(c.cursorRow(), 25);
     }},
    {"MessagesAndDirectOutputKeepTheirOrder",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       c.moveCursor(1, 5);
       c.write("ab");
       c.directOutput("\n"); // one row down in column 3
       // From column 3 these 78 characters reach column 80 and wrap to row 7. Had the line feed
       // gone to column 1, or overtaken the message before it, they would end short of the edge
       // and the cursor would stay on row 6.
       c.write(std::string(78, 'x'));
       EXPECT_EQ(c.cursorRow(), 7);
       c.directOutput("\r\n\n");
       c.write("\n");
       EXPECT_EQ(c.cursorRow(), 10);
     }},
    {"KeysAreReadAsDosCodes",
     [](World &w) {
       Console &c = w.console(Output::Screen);
       c.clearScreen();
       EXPECT_FALSE(c.keyWaiting());
       w.type(World::Key::Letter);
       EXPECT_TRUE(c.keyWaiting());
       EXPECT_EQ(c.readKey(), 'q');
       w.type(World::Key::Up);
       // A key without a character comes as two reads, a 0 and then its code. A caller that gets 0
       // has to read once more.
       EXPECT_EQ(c.readKey(), 0);
       EXPECT_EQ(c.readKey(), 72);
       w.type(World::Key::Esc);
       // A lone Esc must be reported as a key. On a terminal the arrow keys begin with the same
       // byte, so a backend there has to decide that nothing more follows.
       EXPECT_TRUE(c.keyWaiting());
       EXPECT_EQ(c.readKey(), KEY_ESC);
       EXPECT_FALSE(c.keyWaiting());
     }},
    // In blocks as to a file, but all there before the run waits.
    {"MessagesReachADeviceBeforeAWaitWithCrLf",
     [](World &w) {
       Console &c = w.console(Output::Device);
       c.write("one\ntwo");
       c.writeNumber(-5);
       c.writeUnsigned(7);
       c.write("");
       c.write("\r\n");
       // Called for its effect: looking for a key is the wait before which the messages must be
       // out. Its answer does not matter here.
       c.keyWaiting();
       // The line feed alone gets a carriage return, also when one is there already, which is why
       // "\r\n" arrives with two.
       EXPECT_EQ(w.outputReceived(), "one\r\ntwo-57\r\r\n");
     }},
    {"RedirectedMessagesGoOutIn512ByteBlocksAndAtTheEnd",
     [](World &w) {
       // The checks inside report through the exit status instead of gtest macros: 90 and 91 stand
       // for the two ways to fail, and 3 is the normal end.
       int status = w.runToEnd(Output::File, [&](Console &c) {
         c.write(std::string(511, 'x'));
         if (!w.outputReceived().empty())
           c.endProgram(90); // written before its block was full
         // One byte for the caller but two in the output. The CR is byte 512 and completes the
         // block, so it is written at once while the LF waits in the next block.
         c.write("\n");
         if (w.outputReceived() != std::string(511, 'x') + "\r")
           c.endProgram(91); // not written once the block was full
         c.write("tail");
         c.endProgram(3);
       });
       EXPECT_EQ(status, 3);
       // The LF and "tail" never filled a block. They arrive because ending the program writes out
       // what is left.
       EXPECT_EQ(w.outputReceived(), std::string(511, 'x') + "\r\ntail");
     }},
    {"TheEndKeepsTheLow8BitsOfTheStatus",
     [](World &w) {
       // 256 + 5 is 261, and its low 8 bits are 5. A status of 256 would therefore look like
       // success.
       EXPECT_EQ(
           w.runToEnd(Output::File, [](Console &c) { c.endProgram(256 + 5); }),
           5);
     }},
    {"ErrorsAreWrittenAtOnceAsGiven",
     [](World &w) {
       Console &c = w.console(Output::File);
       c.writeError("\nRead error: : Permission denied\n");
       // Line feeds stay bare here, unlike in messages, and nothing has to be flushed first,
       // although the output goes to a file.
       EXPECT_EQ(w.errorsReceived(), "\nRead error: : Permission denied\n");
       EXPECT_EQ(w.outputReceived(), "");
     }},
};

// The parameter of one file-system test. It holds bare pointers, so the backend list and the table
// must outlive the tests.
struct Case {
  const Backend *backend;
  const Row *row;
};

// gtest finds this by the argument's type, so it has to stay in the namespace of Case. Without it
// a failure would show the struct as raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.backend->name << " " << c.row->name;
}

std::vector<Case> cases() {
  // Static because the cases point into it and are used long after this function has returned.
  static const std::vector<Backend> all = backends();
  std::vector<Case> list;
  for (const Backend &backend : all)
    for (const Row &row : ROWS)
      if (!row.interrupts || backend.interrupts)
        list.push_back({&backend, &row});
  return list;
}

class FileSystemContract : public ::testing::TestWithParam<Case> {};

// The World is made anew for each test and outlives the check, so files, holds and marks do not
// carry over. A row that stops at an ASSERT still has its World torn down.
TEST_P(FileSystemContract, Holds) {
  std::unique_ptr<World> world = GetParam().backend->make();
  GetParam().row->check(*world, world->files());
}

INSTANTIATE_TEST_SUITE_P(Rows, FileSystemContract, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           // Gives names such as Fake_ADirectoryIsNoFile. gtest takes letters,
                           // digits and underscores only, so backend names must keep to that as
                           // well.
                           return info.param.backend->name + "_" +
                                  info.param.row->name;
                         });

struct ConsoleCase {
  const Backend *backend;
  const ConsoleRow *row;
};

void PrintTo(const ConsoleCase &c, std::ostream *os) {
  *os << c.backend->name << " " << c.row->name;
}

// Pairs each backend with each console row without a filter. Whether a backend has a console is
// asked of its World when the test runs.
std::vector<ConsoleCase> consoleCases() {
  static const std::vector<Backend> all = backends();
  std::vector<ConsoleCase> list;
  for (const Backend &backend : all)
    for (const ConsoleRow &row : CONSOLE_ROWS)
      list.push_back({&backend, &row});
  return list;
}

class ConsoleContract : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleContract, Holds) {
  std::unique_ptr<World> world = GetParam().backend->make();
  // A backend without a console shows its rows as skipped and not as passed. The question comes
  // before the check, since a row starts by asking for a Console or a run.
  if (!world->hasConsole())
    GTEST_SKIP() << GetParam().backend->name << " has no console world yet";
  GetParam().row->check(*world);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleContract,
                         ::testing::ValuesIn(consoleCases()),
                         [](const ::testing::TestParamInfo<ConsoleCase> &info) {
                           return info.param.backend->name + "_" +
                                  info.param.row->name;
                         });

} // namespace
} // namespace dizivav::conformance
