#include "platform/fake/FakePlatform.h"

namespace dizivav {

FakePlatform::FakePlatform(std::string currentDirectory)
    : FakeFileSystem(std::move(currentDirectory), *this,
                     [this] { return seconds(); }) {
  onEnd([this] { releaseAll(); });
}

} // namespace dizivav
