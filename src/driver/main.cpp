#include "driver/LanguageUpdate.h"
#include "platform/RealBackend.h"

int main(int argc, char **argv) {
  dizivav::RealCommandLine line(argc, argv);
  if (dizivav::requestOf(line.argc(), line.argv()) !=
      dizivav::CommandLineRequest::Update) {
    // Help and version touch no file, so they answer from any directory,
    // even one that no drive maps.
    dizivav::RealBackend bare{dizivav::Startup{}};
    dizivav::runLanguageUpdate(bare.platform(), line.argc(), line.argv());
  }
  auto real = dizivav::RealBackend::create();
  dizivav::runLanguageUpdate(real->platform(), line.argc(), line.argv());
}
