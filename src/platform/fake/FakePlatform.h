#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeConsole.h"
#include "platform/fake/FakeFailurePlan.h"
#include "platform/fake/FakeFileSystem.h"

#include <string>

namespace dizivav {

// An in-memory DOS machine: its file system and console, with one failure
// plan and one virtual clock (the console's seconds) between them. The
// ending program lets go of every file it holds.
class FakePlatform : public FakeFailurePlan,
                     public FakeConsole,
                     public FakeFileSystem {
public:
  explicit FakePlatform(std::string currentDirectory = "C:\\VRQ\\GEN");
  FakePlatform(const FakePlatform &) = delete;
  FakePlatform &operator=(const FakePlatform &) = delete;

  Platform platform() { return {*this, *this}; }

  using FakeConsole::write;
  using FakeFileSystem::write;
};

} // namespace dizivav
