// Frames drawn from the screen model, read back through a real terminal
// emulator: after every frame the terminal shows what drawing each operation
// in turn would have left, cursor and scrollback included.

#include "platform/Cp437.h"
#include "platform/ScreenModel.h"
#include "platform/unix/ScreenRendering.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>
#include <vector>

namespace dizivav {
namespace {

using Cells = std::vector<char32_t>;

// libvterm as the terminal, with the rows it scrolls off.
class Emulator {
public:
  Emulator(int columns, int rows) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.sb_pushline = &Emulator::pushLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator &) = delete;
  Emulator &operator=(const Emulator &) = delete;

  void feed(const std::string &bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  Cells row(int row) const {
    Cells cells;
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
      cells.push_back(cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    return cells;
  }
  std::pair<int, int> cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }
  const std::vector<Cells> &scrolledOff() const { return scrolledOff_; }

private:
  static int pushLine(int columns, const VTermScreenCell *cells, void *self) {
    Cells row;
    for (int i = 0; i < columns; ++i)
      row.push_back(cells[i].chars[0] == 0 ? U' ' : cells[i].chars[0]);
    static_cast<Emulator *>(self)->scrolledOff_.push_back(row);
    return 1;
  }

  int columns_;
  int rows_;
  VTerm *vt_;
  VTermScreen *screen_;
  VTermScreenCallbacks callbacks_{};
  std::vector<Cells> scrolledOff_;
};

Cells glyphs(const ScreenModel::Row &row) {
  Cells cells;
  for (ScreenModel::Cell cell : row)
    cells.push_back(cp437ToUnicode(static_cast<unsigned char>(cell)));
  return cells;
}

std::string shown(const Cells &cells) {
  std::string text;
  for (char32_t c : cells)
    appendUtf8(text, c);
  return text;
}

struct Size {
  int columns, rows;
};

class FramesOnATerminal : public ::testing::TestWithParam<Size> {};

TEST_P(FramesOnATerminal, ShowWhatDrawingEachOperationInTurnLeaves) {
  const Size size = GetParam();
  Emulator terminal(size.columns, size.rows);
  ScreenModel model(size.columns, size.rows),
      shownModel(size.columns, size.rows);
  // The same operations without frames: the rows it loses are what the
  // terminal's scrollback must get.
  ScreenModel reference(size.columns, size.rows);
  model.recordEvents(true);
  reference.recordEvents(true);
  std::vector<Cells> lost;
  auto collect = [&] {
    for (ScreenModel::Event &event : reference.takeEvents())
      if (!event.clear)
        lost.push_back(glyphs(event.lostRow));
  };

  std::mt19937 random(20261222);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto text = [&] {
    std::string t;
    int length = pick(0, 3) == 0 ? pick(60, 200) : pick(1, 30);
    for (int i = 0; i < length; ++i) {
      int kind = pick(0, 19);
      t += kind == 0   ? '\n'
           : kind == 1 ? '\r'
           : kind == 2 ? '\b'
           : kind == 3 ? static_cast<char>(pick(0x80, 0xFF))
                       : static_cast<char>(pick(0x20, 0x7E));
    }
    return t;
  };

  int bellsSent = 0;
  bool cursorKnown = true;
  for (int step = 0; step < 3000; ++step) {
    int op = pick(0, 99);
    if (op < 2) {
      model.clear();
      reference.clear();
    } else if (op < 22) {
      // Often the last row: the progress row that scrolls.
      int row = pick(0, 1) ? size.rows : pick(1, size.rows);
      model.moveCursor(1, row);
      reference.moveCursor(1, row);
    } else if (op < 32) {
      model.clearToEndOfLine();
      reference.clearToEndOfLine();
    } else if (op < 90) {
      std::string t = text();
      model.directOutput(t);
      reference.directOutput(t);
    } else {
      // A message the terminal draws itself, after the frame before it.
      std::string frame;
      renderFrame(shownModel, cursorKnown, model, model.bells() - bellsSent,
                  frame);
      terminal.feed(frame);
      std::string message = pick(0, 1) ? "\r\n" : "";
      int length = pick(1, 100);
      for (int i = 0; i < length; ++i)
        message += static_cast<char>(pick(0x20, 0x7E));
      terminal.feed(message);
      model.recordEvents(false);
      model.followTerminalText(message);
      model.recordEvents(true);
      shownModel.followTerminalText(message);
      reference.followTerminalText(message);
    }
    collect();
    if (pick(0, 9) != 0)
      continue;

    std::string frame;
    renderFrame(shownModel, cursorKnown, model, model.bells() - bellsSent,
                frame);
    bellsSent = model.bells();
    terminal.feed(frame);
    for (int row = 1; row <= size.rows; ++row)
      ASSERT_EQ(shown(terminal.row(row)), shown(glyphs(model.cells(row))))
          << "row " << row << " after step " << step;
    // A deferred wrap leaves the terminal's cursor in the last column.
    ASSERT_EQ(terminal.cursor(), std::make_pair(model.column(), model.row()))
        << "after step " << step;
    ASSERT_EQ(terminal.scrolledOff().size(), lost.size())
        << "after step " << step;
    for (std::size_t i = 0; i < lost.size(); ++i)
      ASSERT_EQ(shown(terminal.scrolledOff()[i]), shown(lost[i]))
          << "scrolled-off row " << i << " after step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(, FramesOnATerminal,
                         ::testing::Values(Size{80, 25}, Size{80, 4},
                                           Size{20, 3}),
                         [](const auto &info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

} // namespace
} // namespace dizivav
