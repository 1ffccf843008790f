#pragma once

// Host names with characters beyond ASCII, run the same way on every
// program the end-to-end suite runs (the Linux tool, dizivav.exe under
// Wine): each host name shows to DOS as the DOS emulators show it, its
// characters in code page 437 (É is 0x90), and one without such a form is
// no DOS name.

#include "Checks.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dizivav::e2e {

using Runner = std::function<std::unique_ptr<PtySession>(
    const ScratchTree &, const std::vector<std::string> &)>;

struct HostNameRun {
  const char *name;
  std::function<void(const Runner &)> check;
};

inline const std::vector<HostNameRun> &hostNameRuns() {
  static const std::vector<HostNameRun> runs{
      {"AFolderOfTheCurrentPathIsItsCodePage437Form",
       [](const Runner &run) {
         ScratchTree tree("VRQ/CAFÉ");
         std::string original = textRecords(20);
         tree.writeFile("VRQTEXT.FRE", original);
         tree.writeLanguageDir("FRE", {{"SECVIO.12", "Texte\r\n"},
                                       {"ÉTÉ.13", "Texte\r\n"},
                                       {"日本.14", "Texte\r\n"}});
         auto term = run(tree, {"FRE"});
         ASSERT_EQ(term->waitForExit(), 0) << term->dump();
         EXPECT_NE(rowIndex(*term, "Processing data file in directory "
                                   "C:\\VRQ\\CAFÉ\\FRE"),
                   -1)
             << term->dump();
         EXPECT_NE(rowIndex(*term, "ÉTÉ.13   Record number #13"), -1)
             << term->dump();
         // How a host name without a DOS form is drawn is the console's
         // business (DataOnTheTerminal has Linux's); here, that it is none.
         EXPECT_EQ(rowsContaining(*term, ".14   Not processed! (not a DOS "
                                         "file name)"),
                   1)
             << term->dump();
         EXPECT_TRUE(sameBytes(
             tree.readFile("VRQTEXT.FRE"),
             applied(
                 original,
                 {{12, textRecord('1', "%C:\\VRQ\\CAF\x90\\FRE\\SECVIO.12")},
                  {13, textRecord('1', "%C:\\VRQ\\CAF\x90\\FRE\\"
                                       "\x90T\x90.13")}})));
       }},
      {"AFolderWithoutACodePage437FormIsNoDosDirectory",
       [](const Runner &run) {
         ScratchTree tree("VRQ/日本");
         tree.writeTextFile("VRQTEXT.FRE", 20);
         auto term = run(tree, {"FRE"});
         ASSERT_EQ(term->waitForExit(), 1) << term->dump();
         // One line, however the terminal wraps it (a row loses the blank
         // it ends in): compared without blanks.
         std::string shown;
         for (const std::string &row : term->transcript())
           for (char c : row)
             if (c != ' ')
               shown += c;
         EXPECT_NE(shown.find("hasacomponent\"日本\"withnoDOS8.3name"),
                   std::string::npos)
             << term->dump();
       }},
      {"TheArgumentIsItsCodePage437Form",
       [](const Runner &run) {
         ScratchTree tree;
         std::string original = textRecords(20);
         tree.writeFile("VRQTEXT.ÉTÉ", original);
         tree.writeLanguageDir("ÉTÉ", {{"SECVIO.12", "Texte\r\n"}});
         auto term = run(tree, {"été"});
         ASSERT_EQ(term->waitForExit(), 1) << term->dump();
         EXPECT_NE(rowIndex(*term, "Could not find VRQTEXT.éTé to process!"),
                   -1)
             << term->dump();

         term = run(tree, {"ÉTÉ"});
         ASSERT_EQ(term->waitForExit(), 0) << term->dump();
         EXPECT_NE(rowIndex(*term, "Backing up VRQTEXT.ÉTÉ (filesize: 1600) "
                                   "to VRQTEXT.ÉT$"),
                   -1)
             << term->dump();
         EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.ÉT$"), original));
         EXPECT_TRUE(sameBytes(
             tree.readFile("VRQTEXT.ÉTÉ"),
             applied(original,
                     {{12, textRecord('1', "%C:\\VRQ\\GEN\\\x90T\x90\\"
                                           "SECVIO.12")}})));

         term = run(tree, {"日本"});
         ASSERT_EQ(term->waitForExit(), 1) << term->dump();
         EXPECT_NE(rowIndex(*term, "Not a valid language extension: ??"), -1)
             << term->dump();
       }},
  };
  return runs;
}

} // namespace dizivav::e2e
