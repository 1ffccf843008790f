// The busy countdown's one loop, in both variants, on the in-memory
// platform: what is shown, how often the open is tried, where ESC counts.

#include "platform/BusyCountdown.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>
#include <ostream>

namespace dizivav {
namespace {

struct CountdownCase {
  const char *name;
  int lastCount;
  bool keyAfterLast;
  int holdSeconds; // -1: for ever
  int escAtSecond; // -1: no key
  std::string shown;
  int opens;
  int secondsLeft;
  bool opened;
  bool aborted;
};
void PrintTo(const CountdownCase &c, std::ostream *os) { *os << c.name; }

std::string counts(int from, int to) {
  std::string shown;
  for (int n = from; n >= to; --n)
    shown += std::to_string(n) + " ";
  return shown;
}

class BusyCountdownLoop : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(BusyCountdownLoop, ShowsCountsTriesAndStops) {
  const CountdownCase &c = GetParam();
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", "text");
  fake.hold("VRQTEXT.FRE", FakePlatform::Hold::Exclusive, c.holdSeconds);
  if (c.escAtSecond >= 0)
    fake.pressKey(KEY_ESC, c.escAtSecond);
  std::string shown;
  bool aborted = false;
  int opens = 0;
  int secondsLeft = BUSY_WAIT_SECONDS;
  BusyCountdown variant{
      c.lastCount, c.keyAfterLast,
      [&](int count) { shown += std::to_string(count) + " "; },
      [&] { aborted = true; }};
  bool opened =
      retryWhileBusy(fake.platform(), true, secondsLeft, variant, [&] {
        ++opens;
        return static_cast<bool>(fake.openExclusiveUpdate("VRQTEXT.FRE"));
      });
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(opens, c.opens);
  EXPECT_EQ(secondsLeft, c.secondsLeft);
  EXPECT_EQ(opened, c.opened);
  EXPECT_EQ(aborted, c.aborted);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, BusyCountdownLoop,
    ::testing::Values(
        // The record file's: 30 down to 1, ESC looked for after the last.
        CountdownCase{"RecordHeldForEver", 1, true, -1, -1, counts(30, 1), 30,
                      0, false, false},
        CountdownCase{"RecordHeldThreeSeconds", 1, true, 3, -1, counts(30, 28),
                      4, 27, true, false},
        CountdownCase{"RecordEscAtTheLastSecond", 1, true, -1, 30,
                      counts(30, 1), 30, 0, false, true},
        // The buffered file's: 30 down to 0, no key read after the last.
        CountdownCase{"BufferedHeldForEver", 0, false, -1, -1, counts(30, 0),
                      31, -1, false, false},
        CountdownCase{"BufferedEscAfterTheLastSecond", 0, false, -1, 31,
                      counts(30, 0), 31, -1, false, false},
        CountdownCase{"BufferedEscAtTheSecondSecond", 0, false, -1, 2,
                      counts(30, 29), 2, 28, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BusyCountdownLoop, AnOtherFailureOrNoRetryStopsAtTheFirstOpen) {
  FakePlatform fake;
  int secondsLeft = BUSY_WAIT_SECONDS;
  int opens = 0;
  BusyCountdown variant{1, true, [](int) { FAIL(); }, [] { FAIL(); }};
  auto open = [&] {
    ++opens;
    return static_cast<bool>(fake.openExclusiveUpdate("MISSING"));
  };
  EXPECT_FALSE(
      retryWhileBusy(fake.platform(), true, secondsLeft, variant, open));
  fake.addFile("HELD", "");
  fake.hold("HELD", FakePlatform::Hold::Exclusive);
  EXPECT_FALSE(
      retryWhileBusy(fake.platform(), false, secondsLeft, variant, [&] {
        ++opens;
        return static_cast<bool>(fake.openExclusiveUpdate("HELD"));
      }));
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(secondsLeft, BUSY_WAIT_SECONDS);
  EXPECT_EQ(fake.seconds(), 0);
}

} // namespace
} // namespace dizivav
