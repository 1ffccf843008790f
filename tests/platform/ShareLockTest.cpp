// The tool's sharing modes against a DOS program under an emulator that
// keeps share modes as record locks on one byte: both ways round, on real
// files in a scratch drive C:.

#include "SharePeer.h"
#include "UnixScratch.h"

#include "platform/Platform.h"
#include "platform/unix/ShareLock.h"
#include "platform/unix/UnixFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dizivav {
namespace {

using peer::Access;
using peer::Share;
using peer::SharePeer;
using support::CwdAndVariableGuard;
using support::fileSystemAsStarted;
using support::ScratchDir;

const std::string CONTENT = "records that no refused open may empty";

class ShareFiles : public ::testing::Test {
protected:
  ShareFiles() : guard_("DIZIVAV_DRIVE_C") {
    scratch_.makeDir("vrq/gen");
    ::setenv("DIZIVAV_DRIVE_C", scratch_.root().c_str(), 1);
    EXPECT_EQ(::chdir(scratch_.path("vrq/gen").c_str()), 0);
    for (const char *name : {"VRQTEXT.FRE", "VRQTEXT.FR$", "VRQLST.FRE"})
      scratch_.write(std::string("vrq/gen/") + name, CONTENT);
  }

  UnixFileSystem &fs() {
    if (!fs_)
      fs_ = fileSystemAsStarted();
    return *fs_;
  }
  std::string host(const std::string &name) {
    return scratch_.path("vrq/gen/" + name);
  }
  std::string bytes(const std::string &name) {
    return scratch_.read("vrq/gen/" + name);
  }

  ScratchDir scratch_;
  CwdAndVariableGuard guard_;
  std::unique_ptr<UnixFileSystem> fs_;
};

// --- The peer holds, the tool opens ----------------------------------------

struct PeerMode {
  Access access;
  Share share;
  // Which of the tool's opens it refuses.
  bool refusesSharedRead, refusesExclusive;
};
void PrintTo(const PeerMode &m, std::ostream *os) {
  *os << peer::describe(m.access, m.share);
}

// A write lock on the byte refuses every open of the tool; a read lock only
// the exclusive ones; a deny-none open leaves no trace.
const PeerMode PEER_MODES[] = {
    {Access::ReadWrite, Share::DenyAll, true, true},
    {Access::Read, Share::DenyAll, false, true},
    {Access::ReadWrite, Share::DenyWrite, false, true},
    {Access::Read, Share::DenyWrite, false, true},
    {Access::ReadWrite, Share::DenyRead, true, true},
    {Access::ReadWrite, Share::DenyNone, false, false},
    {Access::Read, Share::DenyNone, false, false},
    {Access::ReadWrite, Share::Compatibility, false, false},
};

// The text file, the backup file and the list file.
const char *const FILES[] = {"VRQTEXT.FRE", "VRQTEXT.FR$", "VRQLST.FRE"};

class PeerHolds
    : public ShareFiles,
      public ::testing::WithParamInterface<std::tuple<PeerMode, const char *>> {
};

TEST_P(PeerHolds, RefusesTheToolsOpensItsLockForbidsUntilItLetsGo) {
  const auto &[mode, name] = GetParam();
  SharePeer holder(host(name), mode.access, mode.share);
  ASSERT_TRUE(holder.opened()) << holder.answer();

  struct Attempt {
    const char *what;
    OpenMode open;
    bool refused;
  };
  const Attempt attempts[] = {
      {"shared read", OpenMode::SharedRead, mode.refusesSharedRead},
      {"exclusive update", OpenMode::ExclusiveUpdate, mode.refusesExclusive},
      {"exclusive output", OpenMode::ExclusiveOutput, mode.refusesExclusive},
  };
  for (const Attempt &a : attempts) {
    File fd = fs().open(name, a.open);
    if (a.refused) {
      EXPECT_FALSE(fd) << a.what;
      EXPECT_EQ(fs().lastError(), DOS_ACCESS_DENIED) << a.what;
    } else {
      EXPECT_TRUE(fd) << a.what;
      fd.close();
    }
    // Checked before the next open: a granted exclusive output empties it.
    if (a.refused || a.open != OpenMode::ExclusiveOutput) {
      EXPECT_EQ(bytes(name), CONTENT) << a.what;
    } else {
      scratch_.write(std::string("vrq/gen/") + name, CONTENT);
    }
  }

  holder.release();
  for (const Attempt &a : attempts) {
    File fd = fs().open(name, a.open);
    EXPECT_TRUE(fd) << a.what << " once the peer let go";
    fd.close();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PeerHolds,
                         ::testing::Combine(::testing::ValuesIn(PEER_MODES),
                                            ::testing::ValuesIn(FILES)),
                         [](const auto &info) {
                           const PeerMode &m = std::get<0>(info.param);
                           std::string name =
                               peer::describe(m.access, m.share) + " " +
                               std::get<1>(info.param);
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// --- The tool holds, the peer opens ----------------------------------------

enum class ToolOpen { SharedRead, ExclusiveUpdate, ExclusiveOutput, Temporary };

struct ToolCase {
  const char *name;
  ToolOpen open;
  const char *file; // the name the tool opens; none for a temporary
  bool excludes;    // whether it keeps the DOS program out
};
void PrintTo(const ToolCase &c, std::ostream *os) { *os << c.name; }

class ToolHolds : public ShareFiles,
                  public ::testing::WithParamInterface<ToolCase> {
protected:
  // Opens as the case says; the name of the file held.
  File open(std::string &name) {
    const ToolCase &c = GetParam();
    name = c.file ? c.file : "";
    switch (c.open) {
    case ToolOpen::SharedRead:
      return fs().openSharedRead(name);
    case ToolOpen::ExclusiveUpdate:
      return fs().openExclusiveUpdate(name);
    case ToolOpen::ExclusiveOutput:
      return fs().openExclusiveOutput(name);
    case ToolOpen::Temporary:
      return fs().createTemporary(name);
    }
    return File();
  }
};

TEST_P(ToolHolds, KeepsTheDosProgramOutWhileExclusiveAndLetsItInOnClose) {
  std::string name;
  File fd = open(name);
  ASSERT_TRUE(fd);
  const bool excludes = GetParam().excludes;

  struct PeerOpen {
    Access access;
    Share share;
    bool refusedWhileExclusive;
  };
  // The emulator lets a write-only deny-none open past a write lock: the
  // one DOS open the tool's hold cannot keep out.
  const PeerOpen opens[] = {
      {Access::ReadWrite, Share::DenyAll, true},
      {Access::Read, Share::DenyAll, true},
      {Access::ReadWrite, Share::DenyWrite, true},
      {Access::Read, Share::DenyWrite, true},
      {Access::ReadWrite, Share::DenyNone, true},
      {Access::Read, Share::DenyNone, true},
      {Access::ReadWrite, Share::Compatibility, true},
      {Access::Write, Share::DenyNone, false},
  };
  for (const PeerOpen &o : opens) {
    SharePeer peer(host(name), o.access, o.share);
    std::string mode = peer::describe(o.access, o.share);
    if (excludes && o.refusedWhileExclusive)
      EXPECT_TRUE(peer.denied()) << mode << ": " << peer.answer();
    else
      EXPECT_TRUE(peer.opened()) << mode << ": " << peer.answer();
  }

  // Another descriptor of the same file, opened and closed in this process,
  // must not take the hold with it.
  int other = ::open(host(name).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ::close(other);
  if (excludes) {
    SharePeer peer(host(name), Access::ReadWrite, Share::DenyAll);
    EXPECT_TRUE(peer.denied()) << peer.answer();
  }

  EXPECT_EQ(fd.close(), 0);
  SharePeer after(host(name), Access::ReadWrite, Share::DenyAll);
  EXPECT_TRUE(after.opened()) << "once the tool let go: " << after.answer();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolHolds,
    ::testing::Values(ToolCase{"SharedReadOfTheTextFile", ToolOpen::SharedRead,
                               "VRQTEXT.FRE", false},
                      ToolCase{"SharedReadOfTheListFile", ToolOpen::SharedRead,
                               "VRQLST.FRE", false},
                      ToolCase{"ExclusiveUpdateOfTheTextFile",
                               ToolOpen::ExclusiveUpdate, "VRQTEXT.FRE", true},
                      ToolCase{"ExclusiveOutputToTheBackup",
                               ToolOpen::ExclusiveOutput, "VRQTEXT.FR$", true},
                      ToolCase{"Temporary", ToolOpen::Temporary, nullptr,
                               true}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The lock itself --------------------------------------------------------

// Two opens of the tool's own, as two runs would make them.
TEST_F(ShareFiles, TwoDenyAllHoldsOfOneFileExcludeEachOther) {
  int first = ::open(host("VRQTEXT.FRE").c_str(), O_RDWR | O_CLOEXEC);
  int second = ::open(host("VRQTEXT.FRE").c_str(), O_RDWR | O_CLOEXEC);
  int reader = ::open(host("VRQTEXT.FRE").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ShareLock::denyAll(first), 0);
  EXPECT_EQ(ShareLock::denyAll(second), EWOULDBLOCK);
  EXPECT_EQ(ShareLock::denyNone(reader), EWOULDBLOCK);
  EXPECT_EQ(ShareLock::denyAll(reader), EWOULDBLOCK);
  ::close(first);
  EXPECT_EQ(ShareLock::denyNone(reader), 0);
  // A read-only descriptor holds deny-all with a read lock: still refused by
  // readers' locks and still keeping exclusive opens out.
  EXPECT_EQ(ShareLock::denyAll(reader), 0);
  EXPECT_EQ(ShareLock::denyAll(second), EWOULDBLOCK);
  EXPECT_EQ(bytes("VRQTEXT.FRE"), CONTENT); // the byte lies past the data
  ::close(second);
  ::close(reader);
}

TEST_F(ShareFiles, AReadOnlyDenyAllHoldIsRefusedByADosReadLock) {
  SharePeer holder(host("VRQLST.FRE"), Access::Read, Share::DenyWrite);
  ASSERT_TRUE(holder.opened()) << holder.answer();
  int reader = ::open(host("VRQLST.FRE").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ShareLock::denyAll(reader), EWOULDBLOCK);
  EXPECT_EQ(ShareLock::denyNone(reader), 0);
  ::close(reader);
}

} // namespace
} // namespace dizivav
