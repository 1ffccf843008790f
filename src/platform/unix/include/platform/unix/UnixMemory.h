#pragma once

#include "platform/Memory.h"

namespace dizivav {

// The real backend's memory: prepare takes a buffer's whole pages from the
// kernel in one call where the kernel can (Linux 5.14 on).
class UnixMemory final : public Memory {
public:
  void prepare(char *data, std::size_t size) override;
};

} // namespace dizivav
