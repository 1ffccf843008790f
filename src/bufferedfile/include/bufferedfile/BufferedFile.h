#pragma once

#include "platform/BusyCountdown.h"
#include "platform/File.h"
#include "platform/Platform.h"
#include "platform/TemporaryFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dizivav {

// An input file opened for shared reading, paired with an output file opened
// exclusively for writing, and one transfer buffer as large as the input when
// memory allows. Building opens both (waiting while another process holds
// either) and allocates the buffer; every failure writes its message and ends
// the program. Release closes both files and frees the buffer.
class BufferedFile {
public:
  static constexpr std::size_t LINE_BUFFER_SIZE = 120;
  // An append that leaves less room than this flushes the buffer.
  static constexpr std::size_t FLUSH_THRESHOLD = 120;
  // Free memory left to the rest of the program when the input does not fit.
  static constexpr std::size_t MEMORY_RESERVE = 512;

  enum class Output {
    // The output file is opened and written where it is.
    InPlace,
    // The output file is only held, and left as it is, while a new file
    // beside it is written; copyExact then puts the new file in its place.
    // Whatever fails, the output file is complete or untouched.
    Replacement,
    // Only the input is opened, and nothing is created: for reading a file
    // that another process may be using, without leaving a trace.
    None,
    // As Replacement, but building opens only the input: the output is
    // opened by openOutput(), so that the caller may first look at what is
    // there while the input is held against writers.
    ReplacementLater,
  };

  // Without an output path the output is a new temporary file in the current
  // directory, removed again if building fails after creating it. Once the
  // input is open, inputFree (when given) says whether it may be used: false,
  // with DOS_ACCESS_DENIED for lastError(), lets go of it and waits as for a
  // busy input.
  BufferedFile(Platform platform, std::string_view inputPath, bool retry,
               std::optional<std::string_view> outputPath,
               Output output = Output::InPlace,
               const std::function<bool()> &inputFree = {});
  ~BufferedFile();
  BufferedFile(const BufferedFile &) = delete;
  BufferedFile &operator=(const BufferedFile &) = delete;

  // Opens the output of ReplacementLater and sizes the buffer, as building
  // would have.
  void openOutput();

  std::int64_t inputLength() const { return inputLength_; }
  const std::string &inputPath() const { return inputPath_; }
  FileIdentity inputIdentity() { return input_.identity(); }
  const std::string &outputPath() const { return outputPath_; }
  const char *lineBuffer() const { return lineBuffer_; }
  // The bytes the last readLine stored, zero bytes among them; 0 at the end.
  std::size_t lineLength() const { return lineLength_; }
  // True when the last readLine took a whole line (up to its line feed, or
  // the end of the input), not only the first part of a longer one.
  bool lineComplete() const;
  const char *buffer() const { return buffer_.get(); }
  std::size_t bufferSize() const { return bufferSize_; }

  // The next line, with its line feed, or at most LINE_BUFFER_SIZE - 1
  // characters of a longer one; null at the end of the input or on a read
  // error.
  const char *readLine();
  // Copies the rest of the input to the output in text mode, ignoring write
  // failures; 0 when the input is exhausted, -1 when a read failed. Part of
  // the buffered file's contract; no pass calls it (the backup copies
  // with copyExact).
  int copyAll();
  // Copies the rest of the input to the output byte for byte and hands it to
  // stable storage (a replacement then takes the output's place); a failed
  // read, write or sync ends the program.
  int copyExact();
  // Reads up to size bytes of the input byte for byte, as copyExact does:
  // the number read, 0 at the end; a failed read ends the program. Not to be
  // mixed with readLine on the same input.
  std::size_t readExact(char *into, std::size_t size);
  // Closes the output and deletes its file: 0, or the program ends saying
  // the file could not be deleted.
  int discardOutput();

  // Append the line buffer, or s, to the buffer, flushing when little room is
  // left; the last line. Part of the buffered file's contract; no pass
  // writes through the buffer.
  std::string_view writeLine();
  std::string_view writeText(std::string_view s);
  // Writes the buffered text to the output and empties the buffer.
  const char *flushOutput();

  // Part of the buffered file's contract, with their tests; no pass calls
  // them.
  // Compares s with the line buffer from column on, over the length of s.
  int lineMatches(std::string_view s, int column) const;
  void setVerbose() { verbose_ = 1; }
  void printLine();
  void printBuffer();

private:
  // Opens into file, counting down while another process holds the path.
  void openWithCountdown(const std::string &path, File &file,
                         const std::function<File()> &open);
  // Tries again while open() is refused as busy, counting down; open() says
  // whether it succeeded.
  void waitWhileBusy(const std::string &path,
                     const std::function<bool()> &open);
  // The output being written: the replacement, the temporary or the output
  // file.
  File &output() {
    return replacement_ ? replacement_
           : temporary_ ? temporary_.file()
                        : output_;
  }
  // Holds the output path and makes the replacement that will take its
  // place.
  void openReplacement();
  void sizeBuffer();
  std::string_view append(std::string_view text);
  bool writeAll(const char *data, std::size_t size);
  bool writeStream(std::string_view text);
  void emptyBuffer();
  [[noreturn]] void failOpening(const std::string &path);
  [[noreturn]] void failReading();
  [[noreturn]] void failWriting();
  [[noreturn]] void end(int status);

  Platform platform_;
  int writeOnFlush_ = 1;
  bool retry_;
  File input_;
  File output_;
  TemporaryFile temporary_; // empty once the output is discarded
  // For a replacement: the output file held meanwhile (empty when there was
  // none), and the new file not yet in its place.
  File held_;
  Replacement replacement_;
  // One allowance for both opens: the output's wait goes on from what the
  // input's wait left.
  int secondsLeft_ = BUSY_WAIT_SECONDS;
  std::string inputPath_;
  std::int64_t inputLength_ = 0;
  std::size_t bufferSize_ = 0;
  std::size_t roomLeft_ = 0;
  std::unique_ptr<char[]> buffer_;
  char *writePosition_ = nullptr;
  std::string_view lastLine_;
  char lineBuffer_[LINE_BUFFER_SIZE] = {};
  std::size_t lineLength_ = 0;
  std::string outputPath_;
  int verbose_ = 0;
};

} // namespace dizivav
