#include "RealBackend.h"
#include "driver/LanguageUpdate.h"

#include <memory>

int main(int argc, char **argv) {
  using namespace dizivav;
  RealCommandLine line(argc, argv);
  // Help and version touch no file, so they answer from any directory, even
  // one that no drive maps.
  CommandLineRequest request = requestOf(line.argc(), line.argv());
  bool files = request != CommandLineRequest::Help &&
               request != CommandLineRequest::Version;
  auto backend =
      files ? RealBackend::create() : std::make_unique<RealBackend>(Startup{});
  runLanguageUpdate(backend->platform(), line.argc(), line.argv());
}
