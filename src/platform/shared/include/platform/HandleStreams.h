#pragma once

#include "platform/MessageOutput.h"
#include "platform/MessageStreams.h"
#include "platform/NativeHandle.h"

#include <string>

namespace dizivav {

// The standard streams of a real backend: the message output on the
// output's handle and the error written at once to its own.
class HandleStreams final : public MessageStreams {
public:
  // Where the streams lead, as the backend tells it.
  struct Leads {
    bool outputDevice = false; // a character device or a pipe
    bool outputPaced = false;  // see paced(): in blocks, not at once
    bool outputIsScreen = false;
    bool errorIsScreen = false;
    bool outputGlyphs = false;
    bool errorGlyphs = false;
    // A file or a pipe that is not the output's (whose combined log keeps
    // its order line by line): notes go to it in blocks.
    bool errorNotesInBlocks = false;
  };

  HandleStreams(NativeHandle output, NativeHandle error, Leads leads);

  void write(std::string_view text) override { output_.write(text); }
  void writeData(std::string_view text) override { output_.writeData(text); }
  void flush() override {
    output_.flush();
    deliverNotes();
  }
  void handOver() override { output_.handOver(); }
  // The output's blocks go through queue from now on (see MessageOutput).
  void queueOutputTo(OutputQueue *queue) { output_.queueTo(queue); }
  bool broken() const override { return output_.broken(); }
  void refuseOutput() { output_.refuse(); }
  bool paced() const override { return leads_.outputPaced; }
  bool writeError(std::string_view text) override;
  bool notesInBlocks() const override { return leads_.errorNotesInBlocks; }
  bool writeNote(std::string_view text) override;
  void deliverNotes() override;
  bool isScreen(Stream stream) const override {
    return stream == Stream::Output ? leads_.outputIsScreen
                                    : leads_.errorIsScreen;
  }
  bool showsGlyphs(Stream stream) const override {
    return stream == Stream::Output ? leads_.outputGlyphs : leads_.errorGlyphs;
  }

private:
  MessageOutput output_;
  NativeHandle error_;
  Leads leads_;
  std::string notes_; // collected, not yet handed over
  bool notesRefused_ = false;
};

} // namespace dizivav
