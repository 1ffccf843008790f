#include "platform/windows/CellScreen.h"

#include <windows.h>

namespace dizivav {

void CellScreen::start(int &columns, int &rows) {
  screen_->enterRawMode();
  screen_->measure(columns, rows, true);
}

void CellScreen::render(ScreenModel &shown, bool, ScreenModel &model,
                        int bells) {
  screen_->render(shown, model, bells);
}

bool CellScreen::resized(int &columns, int &rows) {
  int nowColumns = columns, nowRows = rows;
  screen_->measure(nowColumns, nowRows, false);
  if (nowColumns == columns && nowRows == rows)
    return false;
  screen_->measure(nowColumns, nowRows, true);
  columns = nowColumns;
  rows = nowRows;
  return true;
}

std::optional<std::pair<int, int>> CellScreen::cursor() {
  int column = 0, row = 0; // left so when the console cannot tell
  screen_->cursor(column, row);
  if (column == 0)
    return std::nullopt;
  return std::pair{column, row};
}

void CellScreen::waitOneSecond() { Sleep(1000); }

} // namespace dizivav
