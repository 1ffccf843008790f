#include "bufferedfile/BufferedFile.h"

#include "platform/ReplacementName.h"

#include <algorithm>
#include <cstring>

namespace dizivav {

BufferedFile::BufferedFile(Platform platform, std::string_view inputPath,
                           bool retry,
                           std::optional<std::string_view> outputPath,
                           Output output,
                           const std::function<bool()> &inputFree)
    : platform_(platform), retry_(retry), inputPath_(inputPath) {
  FileSystem &files = platform_.files;
  if (outputPath)
    outputPath_ = *outputPath;

  openWithCountdown(inputPath_, input_, [&] {
    File input = files.openSharedRead(inputPath_);
    if (input && inputFree && !inputFree())
      return File(); // closes it: let go of while waiting
    return input;
  });
  if (!input_)
    failOpening(inputPath_);

  if (output == Output::None) {
    sizeBuffer();
    return;
  }
  if (outputPath && output == Output::ReplacementLater)
    return;
  if (outputPath && output == Output::Replacement) {
    openOutput();
    return;
  }

  // A temporary output gets its name from an exclusive create, so that two
  // runs can never end up sharing one.
  openWithCountdown(outputPath_, output_, [&] {
    return outputPath ? files.openExclusiveOutput(outputPath_)
                      : files.createTemporary(outputPath_);
  });
  if (!output_)
    failOpening(outputPath_);
  if (!outputPath) {
    // Never to outlive the run that made it.
    temporary_ = TemporaryFile(files, std::move(output_), outputPath_);
    temporary_.enrol(platform_.console.endOfRun());
  }

  sizeBuffer();
}

void BufferedFile::openOutput() {
  openReplacement();
  sizeBuffer();
}

void BufferedFile::openReplacement() {
  FileSystem &files = platform_.files;
  // Another process holding the output still makes the run wait, but the
  // output's bytes stay as they are until the new copy is complete.
  openWithCountdown(outputPath_, held_,
                    [&] { return files.openExclusiveHold(outputPath_); });
  if (!held_ && files.lastError() != DOS_FILE_NOT_FOUND)
    failOpening(outputPath_);
  // A replacement another run still writes keeps this one waiting, as a
  // busy backup does.
  auto create = [&] {
    replacement_ = files.createReplacement(outputPath_, input_);
    return static_cast<bool>(replacement_);
  };
  if (!create() && files.lastError() == DOS_ACCESS_DENIED)
    waitWhileBusy(outputPath_, create);
  // The report names the file that could not be made.
  if (!replacement_)
    failOpening(replacementNameOf(outputPath_));
  replacement_.enrol(platform_.console.endOfRun(), outputPath_);
}

BufferedFile::~BufferedFile() = default;

void BufferedFile::openWithCountdown(const std::string &path, File &file,
                                     const std::function<File()> &open) {
  file = open();
  if (!file)
    waitWhileBusy(path, [&] {
      file = open();
      return static_cast<bool>(file);
    });
}

void BufferedFile::waitWhileBusy(const std::string &path,
                                 const std::function<bool()> &open) {
  if (!retry_)
    return;
  Console &console = platform_.console;
  // Counts 30 down to 0; ESC ends the run at once.
  BusyCountdown variant{0, false,
                        [&](int count) {
                          console.write("\r\n");
                          console.writeData(path);
                          console.write(" busy, will retry for ");
                          console.writeNumber(count);
                          console.write(" seconds      <ESC> to abort...");
                        },
                        [&] {
                          console.write("\r\nProcess aborted\a\r\n");
                          end(1);
                        }};
  retryWhileBusy(platform_, true, secondsLeft_, variant, open);
}

void BufferedFile::sizeBuffer() {
  inputLength_ = input_.length();
  // A length that cannot be had is a failed read, not a lack of memory.
  if (inputLength_ < 0)
    failReading();
  std::size_t freeMemory = platform_.memory.freeMemory();
  std::size_t size = 0;
  if (inputLength_ >= 0) {
    auto length = static_cast<std::uint64_t>(inputLength_);
    if (length < freeMemory)
      size = static_cast<std::size_t>(length);
    else if (freeMemory > MEMORY_RESERVE)
      size = freeMemory - MEMORY_RESERVE;
    // An empty input is nothing to transfer, not a lack of memory.
    if (length == 0)
      size = 1;
  }
  if (size != 0)
    buffer_ = platform_.memory.allocate(size);
  if (!buffer_) {
    Console &console = platform_.console;
    console.write("\r\nError encountered allocating ");
    console.writeNumber(inputLength_);
    console.write(" bytes\a\n");
    end(1);
  }
  bufferSize_ = size;
  emptyBuffer();
}

const char *BufferedFile::readLine() {
  long got = input_.readLine(lineBuffer_, static_cast<int>(LINE_BUFFER_SIZE));
  // Taken for the end of the input, a read error would pass off the lines
  // after it as never there.
  if (got < 0)
    failReading();
  lineLength_ = static_cast<std::size_t>(got);
  if (got == 0) {
    lastLine_ = {};
    return nullptr;
  }
  lastLine_ = lineBuffer_;
  return lineBuffer_;
}

bool BufferedFile::lineComplete() const {
  return lineLength_ < LINE_BUFFER_SIZE - 1 ||
         lineBuffer_[lineLength_ - 1] == '\n';
}

int BufferedFile::copyAll() {
  int result = 0;
  for (;;) {
    long got = input_.read(buffer_.get(), bufferSize_);
    if (got < 0) {
      // Repeating a failed read could go on for ever.
      result = -1;
      break;
    }
    if (got == 0)
      break;
    output().write(buffer_.get(), static_cast<std::size_t>(got));
  }
  // The copied data carries no terminator.
  emptyBuffer();
  return result;
}

int BufferedFile::copyExact() {
  input_.setMode(FileMode::Binary);
  output().setMode(FileMode::Binary);
  for (;;) {
    long got = input_.read(buffer_.get(), bufferSize_);
    if (got < 0)
      failReading();
    if (got == 0)
      break;
    if (!writeAll(buffer_.get(), static_cast<std::size_t>(got)))
      failWriting();
  }
  // The copy is only worth something once it has reached the disk.
  if (output().sync() != 0)
    failWriting();
  // A failed commit deletes the replacement.
  if (replacement_ && replacement_.commit() != 0)
    failWriting();
  // The copied data carries no terminator.
  emptyBuffer();
  return 0;
}

std::size_t BufferedFile::readExact(char *into, std::size_t size) {
  input_.setMode(FileMode::Binary);
  std::size_t done = 0;
  while (done < size) {
    long got = input_.read(into + done, size - done);
    if (got < 0)
      failReading();
    if (got == 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool BufferedFile::writeAll(const char *data, std::size_t size) {
  while (size > 0) {
    long put = output().write(data, size);
    if (put <= 0)
      return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

int BufferedFile::discardOutput() {
  TemporaryFile doomed =
      temporary_
          ? std::move(temporary_)
          : TemporaryFile(platform_.files, std::move(output_), outputPath_);
  // One that stays is told rather than left behind in silence.
  if (doomed.remove() != 0) {
    platform_.console.write("\r\nError encountered deleting ");
    platform_.console.writeData(outputPath_);
    end(1);
  }
  return 0;
}

std::string_view BufferedFile::writeLine() {
  return append(std::string_view(lineBuffer_));
}

std::string_view BufferedFile::writeText(std::string_view s) {
  return append(s.substr(0, s.find('\0')));
}

std::string_view BufferedFile::append(std::string_view text) {
  // The buffer never fills up completely, so its text stays terminated.
  if (text.size() >= roomLeft_)
    flushOutput();
  lastLine_ = text;
  if (text.size() >= roomLeft_) {
    // Larger than the whole buffer: it goes to the output on its own.
    if (writeOnFlush_ == 1 && !writeStream(text))
      failWriting();
    return lastLine_;
  }
  std::memcpy(writePosition_, text.data(), text.size());
  writePosition_ += text.size();
  roomLeft_ -= text.size();
  if (roomLeft_ < FLUSH_THRESHOLD)
    flushOutput();
  return lastLine_;
}

bool BufferedFile::writeStream(std::string_view text) {
  while (!text.empty()) {
    long put = output().write(text);
    if (put <= 0)
      return false;
    text.remove_prefix(std::min(text.size(), static_cast<std::size_t>(put)));
  }
  return true;
}

const char *BufferedFile::flushOutput() {
  Console &console = platform_.console;
  if (writeOnFlush_ == 1 && !writeStream(buffer_.get()))
    failWriting();
  if (verbose_ == 1) {
    console.write("\tBuffer flushed to ");
    console.writeData(outputPath_);
    console.write("  I/O Buffer size ");
    console.writeUnsigned(bufferSize_);
    console.write("\r\n");
  }
  emptyBuffer();
  lastLine_ = std::string_view(buffer_.get(), 0);
  return buffer_.get();
}

// Zero-filled, the buffer holds an empty text and line output starts at its
// beginning.
void BufferedFile::emptyBuffer() {
  std::memset(buffer_.get(), 0, bufferSize_);
  writePosition_ = buffer_.get();
  roomLeft_ = bufferSize_;
}

int BufferedFile::lineMatches(std::string_view s, int column) const {
  std::string_view line(lineBuffer_);
  std::string_view rest;
  if (column >= 0 && static_cast<std::size_t>(column) < line.size())
    rest = line.substr(static_cast<std::size_t>(column));
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto a = static_cast<unsigned char>(s[i]);
    auto b = i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0;
    if (a != b)
      return a - b;
    if (a == 0)
      return 0;
  }
  return 0;
}

void BufferedFile::printLine() { platform_.console.write(lineBuffer_); }

void BufferedFile::printBuffer() { platform_.console.write(buffer_.get()); }

void BufferedFile::failOpening(const std::string &path) {
  int error = platform_.files.lastError();
  platform_.console.write("\nError encountered opening file!\a\n");
  reportErrorOn(platform_, path);
  // A failed open must never end the run as a success.
  end(error != 0 ? error : 1);
}

void BufferedFile::failReading() {
  platform_.console.write("\r\nError encountered reading data from ");
  platform_.console.writeData(inputPath_);
  reportError(platform_, "\n" + inputPath_);
  end(1);
}

void BufferedFile::failWriting() {
  platform_.console.write("\r\nError encountered writing data to ");
  platform_.console.writeData(outputPath_);
  reportError(platform_, "\n" + outputPath_);
  end(1);
}

// A half-made replacement and a temporary output go at the end of the run.
void BufferedFile::end(int status) { platform_.console.endProgram(status); }

} // namespace dizivav
