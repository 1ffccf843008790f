#include "platform/Console.h"

#include "platform/PrintableText.h"
#include "platform/TextMode.h"

#include <algorithm>
#include <string>

namespace dizivav {

// Holds off an interrupt's ending while the state is half changed.
class Console::Update {
public:
  explicit Update(ConsoleDevice &device) : device_(device) {
    device_.beginUpdate();
  }
  ~Update() { device_.endUpdate(); }
  Update(const Update &) = delete;
  Update &operator=(const Update &) = delete;

private:
  ConsoleDevice &device_;
};

void Console::writeNumber(long long value) { write(std::to_string(value)); }

void Console::writeUnsigned(unsigned long long value) {
  write(std::to_string(value));
}

void Console::writeData(std::string_view dosText) {
  write(printable(dosText, messagesToError_ ? Stream::Error : Stream::Output));
}

void Console::writeHostText(std::string_view hostText) {
  write(printableHostText(hostText));
}

std::string Console::printable(std::string_view dosText, Stream stream) const {
  return printableDosText(dosText, showsGlyphs(stream));
}

void Console::appendPrintable(std::string &shown, std::string_view dosText,
                              Stream stream) const {
  appendPrintableDosText(shown, dosText, showsGlyphs(stream));
}

// --- The model and the frames ----------------------------------------------

void Console::startOver(int columns, int rows) {
  model_.reset(columns, rows, device_.initialCell());
  shown_.reset(columns, rows, device_.initialCell());
  model_.recordEvents(true);
  cursorKnown_ = false;
}

bool Console::screenReady() {
  if (!device_.present())
    return false;
  if (!started_) {
    started_ = true;
    // From here to the end of the run no typed key is drawn.
    int columns = 80, rows = 25;
    device_.start(columns, rows);
    startOver(columns, rows);
  }
  return device_.addressable();
}

void Console::render() {
  if (!pending_)
    return;
  pending_ = false;
  device_.render(shown_, cursorKnown_, model_, model_.bells() - bellsSent_);
  bellsSent_ = model_.bells();
}

bool Console::deliverMessages() {
  flushScreen();
  streams_.flush();
  return !streams_.broken();
}

void Console::flushScreen() {
  sendFrame();
  device_.drain();
}

void Console::sendFrame() {
  Update update(device_);
  if (!started_ || (!pending_ && device_.collected() == 0))
    return;
  render();
  if (device_.behind())
    merge();
  if (!device_.send())
    cursorKnown_ = false; // some of it may have been drawn
  frameStart_ = {model_.scrolled(), model_.bells(), false};
  lastFrame_ = device_.now();
  // A resized window has put the screen where the model cannot follow.
  int columns = model_.columns(), rows = model_.rows();
  if (device_.resized(columns, rows))
    startOver(columns, rows);
}

void Console::sendIfDue() {
  bool full = device_.collected() >= FRAME_LIMIT;
  if (!full && device_.now() - lastFrame_ < device_.frameInterval())
    return;
  // A device that has not yet taken the last frame shows nothing sooner
  // for a newer one: the frame grows, merged while it can be, until the
  // device has caught up.
  if (device_.behind() && !(full && !merge()))
    return;
  sendFrame();
}

bool Console::merge() {
  int rows = model_.rows();
  if (frameStart_.tinted || !cursorKnown_ || !model_.exact() ||
      model_.scrolled() - frameStart_.scrolled <= rows)
    return false;
  for (int row = 1; row <= rows; ++row)
    for (ScreenModel::Cell cell : model_.cells(row))
      if (cell == ScreenModel::UNKNOWN)
        return false;
  // The lines that entered and left the screen within the frame are not
  // drawn: the frame draws the screen as it stands.
  model_.takeEvents();
  if (!device_.redraw(shown_, model_, model_.bells() - frameStart_.bells))
    return false;
  pending_ = false;
  bellsSent_ = model_.bells();
  frameStart_.scrolled = model_.scrolled();
  return true;
}

void Console::deliverPacedIfDue(bool data) {
  if (!streams_.paced())
    return;
  // Nothing waits on a line of data, and a diff writes several a record:
  // those ask the clock only every DATA_WRITES_PER_CLOCK writes. A message
  // asks every time, and every wait hands all of it over first.
  if (data && ++dataWritesUnclocked_ < DATA_WRITES_PER_CLOCK)
    return;
  dataWritesUnclocked_ = 0;
  if (device_.now() - lastPaced_ >= device_.frameInterval()) {
    drawingFirst();
    streams_.handOver();
    lastPaced_ = device_.now();
  }
}

void Console::deliverPaced() {
  streams_.deliverNotes();
  if (!streams_.paced())
    return;
  drawingFirst();
  streams_.flush();
  lastPaced_ = device_.now();
}

// A pipe's lines may reach this same screen by another way (| tee), and
// the terminal's frames are written by a thread of their own: what was
// drawn before them is on the terminal before they are handed over, so
// that a clear screen cannot come after them.
void Console::drawingFirst() {
  if (started_)
    flushScreen();
}

void Console::drawn() {
  pending_ = true;
  sendIfDue();
}

void Console::locateCursor() {
  if (cursorKnown_ && model_.exact())
    return;
  sendFrame();
  if (auto position = device_.cursor()) {
    model_.setCursor(position->first, position->second);
    shown_.setCursor(position->first, position->second);
  }
  // Otherwise keep following the cursor from where the model has it.
  cursorKnown_ = true;
}

void Console::follow(std::string_view deviceText) {
  // The device scrolls by itself here: nothing of it to repeat.
  model_.recordEvents(false);
  model_.followTerminalText(deviceText);
  model_.recordEvents(true);
  shown_.followTerminalText(deviceText);
  bellsSent_ = model_.bells();
  if (!model_.exact() || !cursorKnown_) {
    // Drawn from an unknown place, or characters of unknown width: the
    // cursor must be asked for, and the screen is known from the next clear
    // on.
    startOver(model_.columns(), model_.rows());
  } else if (model_.wrapPending()) {
    // The terminal defers the wrap after the last column; a DOS console
    // makes it at once, and the next frame moves the terminal's cursor.
    if (model_.row() == model_.rows())
      model_.scrollUp();
    model_.setCursor(1, std::min(model_.row() + 1, model_.rows()));
    pending_ = true;
  }
}

void Console::drawText(std::string_view text, Tint tint) {
  locateCursor();
  std::string device = withCrLf(text);
  std::string_view rest = device;
  while (!rest.empty()) {
    std::size_t tab = rest.find('\t');
    model_.directOutput(rest.substr(0, tab), tint);
    if (tab == std::string_view::npos)
      break;
    int blanks = 8 - (model_.column() - 1) % 8;
    model_.directOutput(std::string(static_cast<std::size_t>(blanks), ' '),
                        tint);
    rest.remove_prefix(tab + 1);
  }
  pending_ = true;
}

void Console::finish() {
  Update update(device_);
  sendFrame();
  streams_.flush();
  if (started_)
    device_.restore();
}

// --- The operations --------------------------------------------------------

void Console::clearScreen() {
  Update update(device_);
  if (!screenReady())
    return;
  model_.clear();
  cursorKnown_ = true;
  drawn();
}

int Console::cursorRow() {
  Update update(device_);
  if (!screenReady())
    return 1;
  locateCursor();
  return model_.row();
}

void Console::moveCursor(int column, int row) {
  Update update(device_);
  if (!screenReady())
    return;
  if (column < 1 || row < 1 || column > model_.columns() || row > model_.rows())
    return;
  if (!model_.exact())
    locateCursor();
  model_.moveCursor(column, row);
  cursorKnown_ = true;
  drawn();
}

void Console::clearToEndOfLine() {
  Update update(device_);
  if (!screenReady())
    return;
  locateCursor();
  model_.clearToEndOfLine();
  drawn();
}

void Console::directOutput(std::string_view text) {
  Update update(device_);
  if (!screenReady() || text.empty())
    return;
  locateCursor();
  model_.directOutput(text);
  drawn();
}

bool Console::keyWaiting() {
  Update update(device_);
  deliverPaced();
  if (!device_.present())
    return false;
  screenReady();
  sendFrame();
  return device_.keyWaiting();
}

int Console::readKey() {
  {
    Update update(device_);
    deliverPaced();
    if (!device_.present())
      return KEY_ESC;
    screenReady();
    sendFrame();
  }
  // Waits outside the update: an interrupt meanwhile ends the run at once.
  return device_.readKey();
}

void Console::waitOneSecond() {
  sendFrame();
  deliverPaced();
  device_.waitOneSecond();
}

void Console::write(std::string_view text) {
  if (messagesToError_) {
    // A terminal's line discipline or the console adds the CR itself.
    writeError(streams_.isScreen(Stream::Error) ? std::string(text)
                                                : withCrLf(text));
    return;
  }
  toOutput(text, false);
}

void Console::writeOutput(std::string_view data) { toOutput(data, true); }

void Console::writeOutput(std::string_view data, Tint tint) {
  toOutput(data, true, tint);
}

void Console::toOutput(std::string_view text, bool data, Tint tint) {
  Update update(device_);
  if (!streams_.isScreen(Stream::Output) || !screenReady()) {
    if (data)
      streams_.writeData(text);
    else
      streams_.write(text);
    deliverPacedIfDue(data);
    return;
  }
  if (device_.drawsMessages()) {
    // The terminal takes it in behind the drawing so far, in one frame.
    render();
    if (tint == Tint::None)
      device_.message(text, Stream::Output);
    else
      device_.tintedMessage(text, Stream::Output, tint);
    // A merged frame would draw no colour.
    frameStart_.tinted = frameStart_.tinted || tint != Tint::None;
    follow(withCrLf(text));
    sendIfDue();
  } else {
    // Drawn from the model, in its tint: shown before the write returns, as
    // a DOS console device shows it.
    device_.message(text, Stream::Output);
    drawText(text, tint);
    sendFrame();
  }
}

void Console::writeNote(std::string_view text) {
  if (!streams_.notesInBlocks()) {
    writeError(text);
    return;
  }
  Update update(device_);
  streams_.writeNote(text);
}

void Console::writeError(std::string_view text) {
  Update update(device_);
  // The report comes after the messages it belongs to, in a combined log too.
  bool outputInFrames = streams_.isScreen(Stream::Output) &&
                        device_.present() && device_.addressable();
  if (!outputInFrames)
    streams_.flush();
  if (!streams_.isScreen(Stream::Error) || !screenReady()) {
    streams_.writeError(text);
    return;
  }
  if (device_.drawsMessages()) {
    flushScreen(); // the frames go before the error's own write
    if (streams_.writeError(text))
      follow(withCrLf(text)); // the line discipline adds the CR
    else
      cursorKnown_ = false;
  } else {
    device_.message(text, Stream::Error);
    drawText(text);
    sendFrame();
  }
}

} // namespace dizivav
