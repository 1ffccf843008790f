// The console's own rules, over a device that records what reaches it and
// a clock the test moves: when frames go out, and what goes in them.

#include "platform/Console.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dizivav {
namespace {

using namespace std::chrono_literals;

// A terminal that draws messages itself, as a VT terminal does: each frame
// is noted as the text of the rows that changed and the messages behind
// them, as the program wrote them; what send hands over is one entry.
struct RecordingDevice final : ConsoleDevice, MessageStreams {
  bool present() const override { return true; }
  void start(int &, int &) override {}
  void render(ScreenModel &shown, bool, ScreenModel &model, int) override {
    model.takeEvents();
    for (int row = 1; row <= model.rows(); ++row)
      if (model.cells(row) != shown.cells(row)) {
        std::string text;
        for (ScreenModel::Cell cell : model.cells(row))
          if (cell != ScreenModel::UNKNOWN && cell != ' ')
            text += static_cast<char>(cell);
        collecting += "[" + std::to_string(row) + ":" + text + "]";
      }
    shown = model;
  }
  bool drawsMessages() const override { return true; }
  void message(std::string_view text, Stream) override { collecting += text; }
  std::size_t collected() const override { return collecting.size(); }
  bool send() override {
    if (!collecting.empty())
      sent.push_back(std::exchange(collecting, {}));
    return true;
  }
  bool resized(int &, int &) override { return false; }
  std::optional<std::pair<int, int>> cursor() override { return {}; }
  bool keyWaiting() override { return false; }
  int readKey() override { return KEY_ESC; }
  void restore() override {}
  Clock::time_point now() const override { return clock; }
  void waitOneSecond() override { clock += 1s; }

  void write(std::string_view text) override { redirected += text; }
  void flush() override {}
  bool writeError(std::string_view text) override {
    sent.push_back("error:" + std::string(text));
    return true;
  }
  bool isScreen(Stream) const override { return true; }

  Clock::time_point clock = Clock::time_point{} + 1h;
  std::string collecting;
  std::vector<std::string> sent;
  std::string redirected;
};

class TestConsole final : public Console {
public:
  // A device that is its own message streams.
  template <class Device>
  explicit TestConsole(Device &device) : Console(device, device) {}
  [[noreturn]] void endProcess(int) override { throw 0; }
};

struct ConsoleCore : ::testing::Test {
  ConsoleCore() {
    console.clearScreen(); // the first frame
    device.sent.clear();
  }
  RecordingDevice device;
  TestConsole console{device};
};

TEST_F(ConsoleCore, MessagesGoOutWithTheFrameInProgramOrder) {
  console.moveCursor(1, 2);
  console.directOutput("ab");
  console.write("one\n");
  console.directOutput("c");
  console.write("two");
  EXPECT_TRUE(device.sent.empty()) << "within the frame interval";
  EXPECT_FALSE(console.keyWaiting());
  // One hand-over: the drawing before each message, then the message.
  ASSERT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0], "[2:ab]one\n[3:c]two");
}

TEST_F(ConsoleCore, AFrameIsDueOnceTheIntervalHasPassed) {
  console.directOutput("a");
  device.clock += 32ms;
  console.directOutput("b");
  EXPECT_TRUE(device.sent.empty());
  device.clock += 1ms;
  console.write("c");
  ASSERT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0], "[1:ab]c");
}

TEST_F(ConsoleCore, EveryWaitKeyAndEndSendsWhatIsPending) {
  struct Point {
    const char *name;
    void (*reach)(Console &);
  };
  for (Point point : {Point{"key test", [](Console &c) { c.keyWaiting(); }},
                      Point{"key read", [](Console &c) { c.readKey(); }},
                      Point{"wait", [](Console &c) { c.waitOneSecond(); }},
                      Point{"end", [](Console &c) { c.finish(); }}}) {
    device.sent.clear();
    console.write("x");
    point.reach(console);
    EXPECT_EQ(device.sent, std::vector<std::string>{"x"}) << point.name;
  }
}

TEST_F(ConsoleCore, ABurstOfMessagesGoesOutOnceItFillsAFrame) {
  std::string line(99, 'm');
  line += '\n';
  std::size_t written = 0;
  while (device.sent.empty() && written <= 2 * Console::FRAME_LIMIT) {
    console.write(line);
    written += line.size();
  }
  ASSERT_EQ(device.sent.size(), 1u) << "within the frame interval";
  EXPECT_GE(device.sent[0].size(), Console::FRAME_LIMIT);
  EXPECT_LT(device.sent[0].size(), Console::FRAME_LIMIT + line.size());
}

TEST_F(ConsoleCore, AnErrorGoesOutAtOnceBehindWhatWasPending) {
  console.directOutput("a");
  console.write("msg");
  console.writeError("bad\n");
  EXPECT_EQ(device.sent, (std::vector<std::string>{"[1:a]msg", "error:bad\n"}));
}

// "> /dev/null" or a serial line: no screen, the output paced. Each look at
// the clock and each hand-over is counted.
struct PacedDevice final : ConsoleDevice, MessageStreams {
  bool present() const override { return false; }
  void start(int &, int &) override {}
  void render(ScreenModel &, bool, ScreenModel &, int) override {}
  bool drawsMessages() const override { return false; }
  void message(std::string_view, Stream) override {}
  bool resized(int &, int &) override { return false; }
  std::optional<std::pair<int, int>> cursor() override { return {}; }
  bool keyWaiting() override { return false; }
  int readKey() override { return KEY_ESC; }
  void restore() override {}
  Clock::time_point now() const override {
    ++looks;
    return clock;
  }
  void waitOneSecond() override { clock += 1s; }

  void write(std::string_view text) override { pending += text; }
  void writeData(std::string_view text) override { pending += text; }
  void flush() override { delivered += std::exchange(pending, {}); }
  bool writeError(std::string_view) override { return true; }
  bool paced() const override { return true; }
  bool isScreen(Stream) const override { return false; }

  Clock::time_point clock = Clock::time_point{} + 1h;
  mutable int looks = 0;
  std::string pending, delivered;
};

TEST(ConsolePaced, DataAsksTheClockSeldomAMessageEveryTimeAndAWaitTakesAll) {
  PacedDevice device;
  TestConsole console{device};
  device.clock += 1s;
  console.write("m");
  EXPECT_EQ(device.delivered, "m") << "a message past the interval";
  int looks = device.looks;
  std::string data;
  for (int n = 0; n < 10 * Console::DATA_WRITES_PER_CLOCK; ++n) {
    console.writeOutput("d\n");
    data += "d\n";
  }
  EXPECT_LE(device.looks - looks, 10 * 2);
  device.clock += 1s;
  for (int n = 0; n < Console::DATA_WRITES_PER_CLOCK; ++n) {
    console.writeOutput("e\n");
    data += "e\n";
  }
  EXPECT_EQ(device.delivered, "m" + data) << "within one round of writes";
  console.writeOutput("f\n");
  console.write("w");
  console.waitOneSecond();
  EXPECT_EQ(device.delivered, "m" + data + "f\nw") << "before the wait";
}

} // namespace
} // namespace dizivav
