#include "RealBackend.h"
#include "driver/CommandTable.h"
#include "driver/LanguageUpdate.h"
#include "platform/AllocationFailure.h"

#include <memory>

int main(int argc, char **argv) {
  using namespace dizivav;
  RealCommandLine line(argc, argv);
  // Help and version take no language and touch no file, so they answer from
  // any directory, even one that no drive maps.
  const Command *command = commandOf(line.argc(), line.argv());
  bool files = !command || command->takesLanguage;
  auto backend =
      files ? RealBackend::create() : std::make_unique<RealBackend>(Startup{});
  // From here every failure, an allocation's too, ends through the console.
  endOnAllocationFailure(&backend->console);
  runLanguageUpdate(backend->platform(), line.argc(), line.argv());
}
