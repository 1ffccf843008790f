#include "platform/windows/WindowsConsole.h"

#include "platform/InterruptCleanup.h"
#include "platform/TextMode.h"

#include <cstdlib>
#include <string>

namespace dizivav {

namespace {

// The console whose pending output an exit() elsewhere must still write.
WindowsConsole *g_active = nullptr;

extern "C" void finishActiveConsole() {
  if (g_active)
    g_active->finish();
}

void exitProcess(unsigned status) { std::exit(static_cast<int>(status)); }

} // namespace

WindowsConsole::Streams WindowsConsole::Streams::standard() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return {output, GetStdHandle(STD_ERROR_HANDLE),
          isCharacterDevice(output) && !ConsoleScreen::isConsoleOutput(output)};
}

WindowsConsole::WindowsConsole()
    : WindowsConsole(ConsoleScreen::openAttached(), Streams::standard()) {}

WindowsConsole::WindowsConsole(std::unique_ptr<ConsoleScreen> screen,
                               Streams streams, Ending ending)
    : screen_(std::move(screen)), output_(streams.output, streams.outputDevice),
      errorHandle_(streams.error), ending_(ending ? ending : exitProcess) {
  static bool registered = false;
  if (!registered)
    registered = std::atexit(finishActiveConsole) == 0;
  if (screen_) {
    outputIsScreen_ = ConsoleScreen::isConsoleOutput(streams.output);
    errorIsScreen_ = ConsoleScreen::isConsoleOutput(streams.error);
  }
  InterruptCleanup::Critical critical;
  g_active = this;
  InterruptCleanup::consoleFinish(
      [this](const std::string &line) { interrupted(line); });
}

WindowsConsole::~WindowsConsole() {
  finish();
  InterruptCleanup::Critical critical;
  if (g_active == this) {
    g_active = nullptr;
    InterruptCleanup::consoleFinish(nullptr);
  }
}

void WindowsConsole::finish() {
  InterruptCleanup::Critical critical;
  flushScreen();
  output_.flush();
  if (screen_)
    screen_->restore();
}

void WindowsConsole::interrupted(const std::string &line) {
  write("\n" + line + "\n");
  finish();
}

bool WindowsConsole::screen() {
  if (!screen_)
    return false;
  if (!started_) {
    started_ = true;
    // From here to the end of the run no typed key is drawn.
    screen_->enterRawMode();
    int columns = 80, rows = 25;
    screen_->measure(columns, rows, true);
    model_.reset(columns, rows, ScreenModel::UNKNOWN);
    shown_.reset(columns, rows, ScreenModel::UNKNOWN);
    model_.recordEvents(true);
  }
  return true;
}

void WindowsConsole::flushScreen() {
  InterruptCleanup::Critical critical;
  if (!pending_)
    return;
  pending_ = false;
  screen_->render(shown_, model_, model_.bells() - bellsSent_);
  bellsSent_ = model_.bells();
  lastFrame_ = Clock::now();
  // A resized window has put the screen where the model cannot follow.
  int columns = model_.columns(), rows = model_.rows();
  screen_->measure(columns, rows, false);
  if (columns != model_.columns() || rows != model_.rows()) {
    screen_->measure(columns, rows, true);
    model_.reset(columns, rows, ScreenModel::UNKNOWN);
    shown_.reset(columns, rows, ScreenModel::UNKNOWN);
    model_.recordEvents(true);
    cursorKnown_ = false;
  }
}

void WindowsConsole::drawn() {
  pending_ = true;
  if (Clock::now() - lastFrame_ >= FRAME_INTERVAL)
    flushScreen();
}

void WindowsConsole::locateCursor() {
  if (cursorKnown_)
    return;
  flushScreen();
  int column = model_.column(), row = model_.row();
  screen_->cursor(column, row);
  model_.setCursor(column, row);
  shown_.setCursor(column, row);
  cursorKnown_ = true;
}

void WindowsConsole::clearScreen() {
  InterruptCleanup::Critical critical;
  if (!screen())
    return;
  model_.clear();
  cursorKnown_ = true;
  drawn();
}

int WindowsConsole::cursorRow() {
  InterruptCleanup::Critical critical;
  if (!screen())
    return 1;
  locateCursor();
  return model_.row();
}

void WindowsConsole::moveCursor(int column, int row) {
  InterruptCleanup::Critical critical;
  if (!screen())
    return;
  if (column < 1 || row < 1 || column > model_.columns() || row > model_.rows())
    return;
  model_.moveCursor(column, row);
  cursorKnown_ = true;
  drawn();
}

void WindowsConsole::clearToEndOfLine() {
  InterruptCleanup::Critical critical;
  if (!screen())
    return;
  locateCursor();
  model_.clearToEndOfLine();
  drawn();
}

void WindowsConsole::directOutput(std::string_view text) {
  InterruptCleanup::Critical critical;
  if (!screen() || text.empty())
    return;
  locateCursor();
  model_.directOutput(text);
  drawn();
}

bool WindowsConsole::keyWaiting() {
  InterruptCleanup::Critical critical;
  if (!screen())
    return false;
  flushScreen();
  return screen_->keyWaiting();
}

int WindowsConsole::readKey() {
  {
    InterruptCleanup::Critical critical;
    if (!screen())
      return KEY_ESC;
    flushScreen();
  }
  // Waits without the lock: an interrupt meanwhile ends the run at once.
  return screen_->readKey();
}

void WindowsConsole::waitOneSecond() {
  if (screen_)
    flushScreen();
  Sleep(1000);
}

void WindowsConsole::drawText(std::string_view text) {
  screen();
  locateCursor();
  std::string device = withCrLf(text);
  std::string_view rest = device;
  while (!rest.empty()) {
    std::size_t tab = rest.find('\t');
    model_.directOutput(rest.substr(0, tab));
    if (tab == std::string_view::npos)
      break;
    int blanks = 8 - (model_.column() - 1) % 8;
    model_.directOutput(std::string(static_cast<std::size_t>(blanks), ' '));
    rest.remove_prefix(tab + 1);
  }
  // A device takes each message before the write returns.
  pending_ = true;
  flushScreen();
}

void WindowsConsole::write(std::string_view text) {
  InterruptCleanup::Critical critical;
  if (outputIsScreen_) {
    drawText(text);
    return;
  }
  output_.write(text);
}

void WindowsConsole::writeError(std::string_view text) {
  InterruptCleanup::Critical critical;
  // The report comes after the messages it belongs to, in a combined log too.
  if (!outputIsScreen_)
    output_.flush();
  if (errorIsScreen_) {
    drawText(text);
    return;
  }
  writeAll(errorHandle_, text.data(), text.size());
}

void WindowsConsole::endProcess(int status) {
  {
    InterruptCleanup::Critical critical;
    finish();
    if (g_active == this) {
      g_active = nullptr;
      InterruptCleanup::consoleFinish(nullptr);
    }
  }
  ending_(static_cast<unsigned>(status) & 0xFFu);
  std::abort(); // an ending that returned
}

} // namespace dizivav
