// File systems and kernels without open file description locks, and lock
// calls that fail outright: fcntl is replaced in this test program, so that
// the share lock's calls fail as such a system would fail them.

#include "UnixScratch.h"

#include "platform/Platform.h"
#include "platform/unix/UnixFileSystem.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The errno for every open file description lock call; 0 to let them be.
int g_lockError = 0;

int forward(int fd, int cmd, va_list args) {
  void *arg = va_arg(args, void *);
  if ((cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK) &&
      g_lockError != 0) {
    errno = g_lockError;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fcntl, fd, cmd, arg));
}
} // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  int result = forward(fd, cmd, args);
  va_end(args);
  return result;
}

extern "C" int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  int result = forward(fd, cmd, args);
  va_end(args);
  return result;
}

namespace dizivav {
namespace {

using support::CwdAndVariableGuard;
using support::fileSystemAsStarted;
using support::ScratchDir;

const std::string CONTENT = "records";

struct FallbackCase {
  const char *name;
  int error;
  // Whether the opens go ahead under the flock lock alone.
  bool fallsBack;
};
void PrintTo(const FallbackCase &c, std::ostream *os) { *os << c.name; }

class LockCallsFail : public ::testing::TestWithParam<FallbackCase> {
protected:
  LockCallsFail() : guard_("DIZIVAV_DRIVE_C") {
    scratch_.makeDir("vrq/gen");
    ::setenv("DIZIVAV_DRIVE_C", scratch_.root().c_str(), 1);
    EXPECT_EQ(::chdir(scratch_.path("vrq/gen").c_str()), 0);
    scratch_.write("vrq/gen/VRQTEXT.FRE", CONTENT);
    scratch_.write("vrq/gen/VRQTEXT.FR$", CONTENT);
    fs_ = fileSystemAsStarted();
    g_lockError = GetParam().error;
  }
  ~LockCallsFail() override { g_lockError = 0; }

  ScratchDir scratch_;
  CwdAndVariableGuard guard_;
  std::unique_ptr<UnixFileSystem> fs_;
};

TEST_P(LockCallsFail, OpensFallBackToFlockOnlyWhereThereAreNoSuchLocks) {
  const FallbackCase &c = GetParam();
  File shared = fs_->openSharedRead("VRQTEXT.FRE");
  bool sharedOpened = static_cast<bool>(shared);
  shared.close();
  File update = fs_->openExclusiveUpdate("VRQTEXT.FRE");
  File output = fs_->openExclusiveOutput("VRQTEXT.FR$");
  std::string name;
  File temporary = fs_->createTemporary(name);
  if (c.fallsBack) {
    EXPECT_TRUE(sharedOpened);
    EXPECT_TRUE(update);
    EXPECT_TRUE(output);
    EXPECT_TRUE(temporary);
    // The flock lock still holds: a second exclusive open is refused.
    EXPECT_FALSE(fs_->openSharedRead("VRQTEXT.FRE"));
    EXPECT_EQ(fs_->lastError(), DOS_ACCESS_DENIED);
    EXPECT_EQ(scratch_.read("vrq/gen/VRQTEXT.FR$"), "");
  } else {
    // Whether a DOS program holds the file cannot be told: no open, and
    // no countdown either, as this is no refusal.
    EXPECT_FALSE(sharedOpened);
    for (File *file : {&update, &output, &temporary})
      EXPECT_FALSE(*file);
    EXPECT_NE(fs_->lastError(), DOS_ACCESS_DENIED);
    EXPECT_EQ(scratch_.read("vrq/gen/VRQTEXT.FR$"), CONTENT);
    EXPECT_FALSE(scratch_.has("vrq/gen/TMP1.$$$"));
    // Nor is a flock lock left behind.
    int probe = ::open(scratch_.path("vrq/gen/VRQTEXT.FRE").c_str(),
                       O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
  }
  EXPECT_EQ(scratch_.read("vrq/gen/VRQTEXT.FRE"), CONTENT);
}

INSTANTIATE_TEST_SUITE_P(
    , LockCallsFail,
    ::testing::Values(FallbackCase{"KernelWithoutThem", EINVAL, true},
                      FallbackCase{"FileSystemWithoutThem", ENOLCK, true},
                      FallbackCase{"ReadFault", EIO, false},
                      FallbackCase{"OutOfMemory", ENOMEM, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace dizivav
