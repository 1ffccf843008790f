#pragma once

#include <filesystem>

namespace dizivav::e2e {

// True when the kernel's lock table (/proc/locks) shows an exclusive
// flock(2) lock on the file: some process holds it for update.
bool heldExclusively(const std::filesystem::path &file);

} // namespace dizivav::e2e
