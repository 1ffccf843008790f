#include "platform/HandleStreams.h"

namespace dizivav {

HandleStreams::HandleStreams(NativeHandle output, NativeHandle error,
                             Leads leads)
    : output_(output, leads.outputDevice && !leads.outputPaced), error_(error),
      leads_(leads) {}

namespace {

// A block of notes: thousands of them are one write each no longer.
constexpr std::size_t NOTES_BLOCK = 64 * 1024;

} // namespace

bool HandleStreams::writeError(std::string_view text) {
  deliverNotes();
  return writeAll(error_, text.data(), text.size()) && !notesRefused_;
}

bool HandleStreams::writeNote(std::string_view text) {
  if (!leads_.errorNotesInBlocks)
    return writeError(text);
  notes_ += text;
  if (notes_.size() >= NOTES_BLOCK)
    deliverNotes();
  return !notesRefused_;
}

void HandleStreams::deliverNotes() {
  if (notes_.empty())
    return;
  if (!writeAll(error_, notes_.data(), notes_.size()))
    notesRefused_ = true;
  notes_.clear();
}

} // namespace dizivav
