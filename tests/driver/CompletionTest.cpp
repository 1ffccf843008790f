// The bash completion against the command table: a command or option the
// program has and the completion does not offer fails here, as does one it
// offers that the program does not have.

#include "driver/CommandTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace dizivav;

namespace {

std::string completion() {
  std::ifstream in(std::string(DIZIVAV_SOURCE_DIR) +
                   "/packaging/bash-completion/dizivav");
  EXPECT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words of the first match's group, split at blanks and bars.
std::set<std::string> wordsOf(const std::string &text, const std::regex &list) {
  std::smatch found;
  EXPECT_TRUE(std::regex_search(text, found, list));
  std::set<std::string> words;
  std::istringstream in(found.size() > 1 ? found[1].str() : "");
  for (std::string word; in >> word;)
    if (word != "|")
      words.insert(word);
  return words;
}

TEST(Completion, OffersEveryCommandOfTheTableAndNoOther) {
  std::string text = completion();
  // The first word: every command, and "/?", which a shell would glob, aside.
  std::set<std::string> first =
      wordsOf(text, std::regex(R"(words=\((--[^)]*)\))"));
  // What takes a language extension after it.
  std::set<std::string> language =
      wordsOf(text, std::regex(R"(\n\s*(--[a-z]+(?: \| --[a-z]+)*)\)\n)"));
  std::set<std::string> names, takingLanguage;
  for (const Command &command : commands()) {
    if (command.name == "/?")
      continue;
    names.insert(std::string(command.name));
    if (command.takesLanguage)
      takingLanguage.insert(std::string(command.name));
    if (!command.option.empty()) {
      std::string offered = "[[ $first == " + std::string(command.name) +
                            " ]] && ((!utf8)) && words+=(" +
                            std::string(command.option) + ")";
      EXPECT_NE(text.find(offered), std::string::npos)
          << command.name << " takes " << command.option;
    }
  }
  EXPECT_EQ(first, names);
  EXPECT_EQ(language, takingLanguage);
}

} // namespace
