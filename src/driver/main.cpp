#include "driver/LanguageUpdate.h"
#include "platform/unix/UnixBackend.h"

int main(int argc, char **argv) {
  if (dizivav::requestOf(argc, argv) != dizivav::CommandLineRequest::Update) {
    // Help and version touch no file, so they answer from any directory,
    // even one that no drive maps.
    dizivav::UnixBackend bare{dizivav::Startup{}};
    dizivav::runLanguageUpdate(bare.platform(), argc, argv);
  }
  auto real = dizivav::UnixBackend::create();
  dizivav::runLanguageUpdate(real->platform(), argc, argv);
}
