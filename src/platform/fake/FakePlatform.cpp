#include "platform/fake/FakePlatform.h"

namespace dizivav {

FakePlatform::FakePlatform(std::string currentDirectory)
    : FakeFileSystem(std::move(currentDirectory),
                     [this] { return seconds(); }) {
  onEnd([this] { releaseAll(); });
}

} // namespace dizivav
