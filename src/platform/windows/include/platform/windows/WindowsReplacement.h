#pragma once

#include "platform/ReplacementOver.h"
#include "platform/windows/WindowsFile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dizivav {

// A replacement being written on Windows: its handle, which is all an
// interrupt needs to close before it deletes the file, its long path and
// the one it replaces.
class WindowsReplacement final : public ReplacementOver<WindowsFile> {
public:
  // releaseHolds(target): this program's own holds of the target let go,
  // just before the rename.
  WindowsReplacement(int &lastError, void *handle, std::wstring path,
                     std::wstring target,
                     std::function<void(const std::wstring &)> releaseHolds)
      : ReplacementOver(lastError, handle), path_(std::move(path)),
        target_(std::move(target)), releaseHolds_(std::move(releaseHolds)) {}
  ~WindowsReplacement() override { WindowsReplacement::discard(); }

  int commit() override;
  int discard() override;

private:
  std::wstring path_;
  std::wstring target_;
  std::function<void(const std::wstring &)> releaseHolds_;
  bool done_ = false; // committed or discarded
};

} // namespace dizivav
