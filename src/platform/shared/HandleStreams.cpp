#include "platform/HandleStreams.h"

namespace dizivav {

HandleStreams::HandleStreams(NativeHandle output, NativeHandle error,
                             Leads leads)
    : output_(output, leads.outputDevice && !leads.outputPaced), error_(error),
      leads_(leads) {}

bool HandleStreams::writeError(std::string_view text) {
  return writeAll(error_, text.data(), text.size());
}

} // namespace dizivav
