#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeConsole.h"
#include "platform/fake/FakeFileSystem.h"
#include "platform/fake/FakeMemory.h"
#include "platform/faults/FailurePlan.h"
#include "platform/faults/FaultInjectingFileSystem.h"
#include "platform/faults/FaultInjectingMemory.h"

#include <string>

namespace dizivav {

// An in-memory DOS machine: its file system, memory and console, with one
// virtual clock (the console's seconds) between them. A run is given the
// file system and the memory behind a failure plan. The ending program lets go
// of every file it holds.
class FakePlatform : public FailurePlan,
                     public FakeConsole,
                     public FakeFileSystem,
                     public FakeMemory {
public:
  explicit FakePlatform(std::string currentDirectory = "C:\\VRQ\\GEN");
  FakePlatform(const FakePlatform &) = delete;
  FakePlatform &operator=(const FakePlatform &) = delete;

  Platform platform() { return {*this, faults_, memoryFaults_}; }

  using FakeConsole::write;

private:
  FaultInjectingFileSystem faults_{static_cast<FakeFileSystem &>(*this),
                                   static_cast<FailurePlan &>(*this)};
  FaultInjectingMemory memoryFaults_{static_cast<FakeMemory &>(*this),
                                     static_cast<FailurePlan &>(*this)};
};

} // namespace dizivav
