#include "driver/LanguageUpdate.h"
#include "platform/unix/UnixPlatform.h"

int main(int argc, char **argv) {
  auto real = dizivav::UnixPlatform::create();
  dizivav::runLanguageUpdate({real->console, real->files}, argc, argv);
}
