// The manuals and the README against the command table: a command, option or
// status that the program has and a document lacks fails here, as does a
// command in a synopsis that the program does not have.

#include "driver/CommandTable.h"
#include "platform/DosName.h"
#include "recordfile/LanguageFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace dizivav;

namespace {

// The statuses of every run and command beside the table's own: done, a
// failure reported, and the DOS error numbers of a failed open, of which
// the documents name at least file not found and access denied.
const std::set<int> COMMON_STATUSES = {0, 1, 2, 5};

std::vector<std::string> linesOf(const std::string &file) {
  std::ifstream in(std::string(DIZIVAV_SOURCE_DIR) + "/" + file,
                   std::ios::binary);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What one document says about the command line.
struct Document {
  std::string name;
  std::string synopsis;          // the usage lines
  std::string description;       // everything that explains them
  std::vector<std::string> tags; // the heads of the exit status entries
};

// The options that a text names: "--word" and "/?".
std::set<std::string> optionsIn(const std::string &text) {
  static const std::regex OPTION(R"((--[a-z0-9]+|/\?))");
  std::set<std::string> options;
  for (std::sregex_iterator it(text.begin(), text.end(), OPTION), end;
       it != end; ++it)
    options.insert(it->str());
  return options;
}

std::set<int> statusesIn(const std::vector<std::string> &tags) {
  static const std::regex NUMBER(R"(\d+)");
  std::set<int> statuses;
  for (const std::string &tag : tags)
    for (std::sregex_iterator it(tag.begin(), tag.end(), NUMBER), end;
         it != end; ++it)
      statuses.insert(std::stoi(it->str()));
  return statuses;
}

// The man page: sections begin with .SH, an entry's head is the line after
// .TP, and "\-" is a hyphen.
Document manPage() {
  Document document{"man/dizivav.1", "", "", {}};
  std::string section;
  bool head = false;
  for (std::string line : linesOf(document.name)) {
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;)
      line.replace(at, 2, "-");
    if (line.starts_with(".SH ")) {
      section = line.substr(4);
      continue;
    }
    if (section == "SYNOPSIS")
      document.synopsis += line + "\n";
    else
      document.description += line + "\n";
    if (section == "\"EXIT STATUS\"" && head)
      document.tags.push_back(line);
    head = line == ".TP";
  }
  return document;
}

// The Windows manual: sections begin with a line in capitals at the margin,
// the usage lines are the first indented block of USAGE, and an exit
// status entry's head begins at the margin.
Document windowsManual() {
  Document document{"man/dizivav-windows.txt", "", "", {}};
  static const std::regex HEADING(R"([A-Z][A-Z -]*)");
  std::string section;
  bool inSynopsis = false, synopsisDone = false;
  for (const std::string &line : linesOf(document.name)) {
    if (std::regex_match(line, HEADING)) {
      section = line;
      continue;
    }
    bool indented = line.starts_with("    ");
    if (section == "USAGE" && !synopsisDone && indented) {
      inSynopsis = true;
      document.synopsis += line + "\n";
      continue;
    }
    if (inSynopsis)
      synopsisDone = true;
    document.description += line + "\n";
    if (section == "EXIT STATUS" && !line.empty() &&
        std::isdigit(static_cast<unsigned char>(line[0])))
      document.tags.push_back(line.substr(0, line.find("  ")));
  }
  return document;
}

// The README from its usage section to its exit status table: the usage
// lines are the first code block, a status row's head its first cell.
Document readme() {
  Document document{"README.md", "", "", {}};
  std::string section;
  bool inBlock = false, synopsisDone = false;
  for (const std::string &line : linesOf(document.name)) {
    if (line.starts_with("## ")) {
      section = line.substr(3);
      continue;
    }
    if (section != "Usage" && section != "The translator's round trip" &&
        section != "Files" && section != "Exit status")
      continue;
    if (line.starts_with("```")) {
      if (inBlock)
        synopsisDone = true;
      inBlock = !inBlock;
      continue;
    }
    if (inBlock && !synopsisDone)
      document.synopsis += line + "\n";
    else
      document.description += line + "\n";
    if (section == "Exit status" && line.starts_with("| ") && line.size() > 2 &&
        std::isdigit(static_cast<unsigned char>(line[2])))
      document.tags.push_back(line.substr(2, line.find(" |", 2) - 2));
  }
  return document;
}

std::vector<Document> documents() {
  return {manPage(), windowsManual(), readme()};
}

// Every name and option of the table.
std::set<std::string> tableOptions() {
  std::set<std::string> options;
  for (const Command &command : commands()) {
    options.insert(std::string(command.name));
    if (!command.option.empty())
      options.insert(std::string(command.option));
  }
  return options;
}

} // namespace

TEST(Documents, EachSynopsisNamesEveryCommandAndOptionAndNoOther) {
  for (const Document &document : documents()) {
    EXPECT_FALSE(document.synopsis.empty()) << document.name;
    EXPECT_EQ(optionsIn(document.synopsis), tableOptions()) << document.name;
  }
}

TEST(Documents, EachDescribesEveryCommandAndOption) {
  for (const Document &document : documents()) {
    std::set<std::string> described = optionsIn(document.description);
    for (const std::string &option : tableOptions())
      EXPECT_TRUE(described.contains(option))
          << document.name << " does not describe " << option;
  }
}

TEST(Documents, EachListsEveryExitStatus) {
  std::set<int> expected = COMMON_STATUSES;
  for (const Command &command : commands())
    expected.insert(command.statuses.begin(), command.statuses.end());
  for (const Document &document : documents()) {
    std::set<int> listed = statusesIn(document.tags);
    for (int status : expected)
      EXPECT_TRUE(listed.contains(status))
          << document.name << " has no exit status entry for " << status;
  }
}

// A command's name must never be a language extension, which would lose its
// language to it.
TEST(CommandTable, NoCommandIsALanguageExtension) {
  for (const Command &command : commands()) {
    EXPECT_FALSE(isDosName(textFileName(command.name))) << command.name;
    if (!command.option.empty()) {
      EXPECT_FALSE(isDosName(textFileName(command.option))) << command.option;
    }
  }
}

// The help tells each command's statuses beside 0 and 1 itself.
TEST(CommandTable, EachCommandsHelpNamesItsStatuses) {
  for (const Command &command : commands())
    for (int status : command.statuses)
      EXPECT_NE(command.help.find(std::to_string(status)),
                std::string_view::npos)
          << command.name << " " << status;
}
