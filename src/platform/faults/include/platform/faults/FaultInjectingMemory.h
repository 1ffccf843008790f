#pragma once

#include "platform/Memory.h"
#include "platform/faults/FailurePlan.h"

#include <string>

namespace dizivav {

// Any memory with a failure plan in front of it: each allocation is counted
// among the plan's operations ("allocate"), and the one planned gives no
// memory.
class FaultInjectingMemory final : public Memory {
public:
  FaultInjectingMemory(Memory &inner, FailurePlan &plan)
      : inner_(inner), plan_(plan) {}

  std::size_t freeMemory() override { return inner_.freeMemory(); }
  std::unique_ptr<char[]> allocate(std::size_t size) override {
    if (plan_.strike("allocate", std::to_string(size)) != 0)
      return nullptr;
    return inner_.allocate(size);
  }
  void prepare(char *data, std::size_t size) override {
    inner_.prepare(data, size);
  }

private:
  Memory &inner_;
  FailurePlan &plan_;
};

} // namespace dizivav
