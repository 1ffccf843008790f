#pragma once

// A working directory that takes no new file from this user, run the same
// way on every program the end-to-end suite runs (the Linux tool,
// dizivav.exe under Wine): it never clears, so the run stops at once with
// status 82, naming the backup's replacement it could not make, and the
// list file's temporary file the same way; nothing counts down. The runner
// runs without the capabilities that pass over permission bits.

#include "Checks.h"
#include "HostNameRuns.h"
#include "ScratchTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace dizivav::e2e {

inline void checkUnwritableDirectoryStopsTheRun(const Runner &run) {
  namespace fs = std::filesystem;
  struct Case {
    const char *name;
    bool backupKept; // an unfinished run's mark keeps it: no copy is made
    std::string report;
  } cases[] = {
      {"backup", false, ".VRQTEXT.FR$.new: Cannot make directory entry"},
      {"temporary file", true, "TMP1.$$$: Cannot make directory entry"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchTree tree;
    std::string original = textRecords(20);
    tree.writeFile("VRQTEXT.FRE", original);
    tree.writeFile("VRQTEXT.FR$", original);
    tree.writeListFile("VRQLST.FRE", {"0013X Welcome"});
    tree.writeLanguageDir("FRE", {{"SECVIO.12", "x\r\n"}});
    if (c.backupKept)
      tree.writeFile(".VRQTEXT.FRE.unfinished",
                     "VRQTEXT.FR$ holds VRQTEXT.FRE as it was before the "
                     "unfinished run\r\n");
    fs::permissions(tree.workDir(),
                    fs::perms::owner_read | fs::perms::owner_exec |
                        fs::perms::group_read | fs::perms::group_exec);
    auto term = run(tree, {"FRE"});
    int status = term->waitForExit();
    fs::permissions(tree.workDir(), fs::perms::owner_all);
    EXPECT_EQ(status, 82) << term->dump();
    long row = rowIndex(*term, "Error encountered opening file!");
    EXPECT_GE(row, 0) << term->dump();
    EXPECT_EQ(rowIndex(*term, c.report), row + 1) << term->dump();
    EXPECT_EQ(rowsContaining(*term, "busy"), 0) << term->dump();
    EXPECT_TRUE(sameBytes(tree.readFile("VRQTEXT.FRE"), original));
  }
}

} // namespace dizivav::e2e
