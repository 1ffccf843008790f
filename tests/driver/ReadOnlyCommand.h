#pragma once

#include "RunProgram.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dizivav::support {

// One case of a command that only reads (--check, --diff): what the French
// language holds, and what the command ends with and writes.
struct ReadOnlyCase {
  const char *name;
  std::string listFile;                   // none when empty
  std::vector<std::string> languageFiles; // in C:\VRQ\GEN\FRE
  int status;
  std::string shown; // the standard output, each CR LF a line feed
};

inline void PrintTo(const ReadOnlyCase &c, std::ostream *out) {
  *out << c.name;
}

inline constexpr int READ_ONLY_RECORDS = 200;

// The French language on the fake: its text file, its list file (none when
// empty) and its language directory's files.
inline void addFrench(FakePlatform &fake, const std::string &text,
                      const std::string &listFile,
                      const std::vector<std::string> &languageFiles) {
  fake.setOutputRedirected(true);
  fake.addFile("VRQTEXT.FRE", text);
  if (!listFile.empty())
    fake.addFile("VRQLST.FRE", listFile);
  fake.addDirectory("C:\\VRQ\\GEN\\FRE");
  for (const std::string &name : languageFiles)
    fake.addFile("C:\\VRQ\\GEN\\FRE\\" + name, "x");
}

// The command wrote, marked and held nothing.
inline void expectNothingWritten(FakePlatform &fake,
                                 const std::vector<std::string> &namesBefore,
                                 const std::string &text) {
  EXPECT_EQ(fake.fileNames(), namesBefore);
  EXPECT_EQ(fake.fileBytes("VRQTEXT.FRE"), text);
  EXPECT_EQ(fake.openCount(), 0);
  EXPECT_FALSE(fake.hasMark("VRQTEXT.FRE"));
}

// Runs the command on a text file of READ_ONLY_RECORDS records and checks
// its status and output, and that it wrote, marked and held nothing.
inline void expectReadOnlyRun(const char *command, const ReadOnlyCase &c) {
  FakePlatform fake;
  addFrench(fake, textFile(READ_ONLY_RECORDS), c.listFile, c.languageFiles);
  std::vector<std::string> before = fake.fileNames();

  EXPECT_EQ(runProgram(fake, {command, "fre"}), c.status);
  EXPECT_EQ(lines(fake.output()), c.shown);
  expectNothingWritten(fake, before, textFile(READ_ONLY_RECORDS));
}

} // namespace dizivav::support
