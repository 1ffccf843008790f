#include "platform/faults/FailurePlan.h"

namespace dizivav {

void FailurePlan::failAt(int k, int dosError, bool shortTransfer, int times) {
  failure_ = {"", k, times, dosError, shortTransfer};
}

void FailurePlan::failOperation(std::string name, int occurrence, int dosError,
                                int times) {
  failure_ = {std::move(name), occurrence, times, dosError, false};
}

int FailurePlan::strike(std::string_view name, std::string_view argument) {
  log_.push_back(std::string(name) + " " + std::string(argument));
  shortTransfer_ = false;
  int call = ++calls_[std::string(name)];
  // Counted among all operations, or among those of the name planned.
  int n = failure_.operation.empty()   ? static_cast<int>(log_.size())
          : name == failure_.operation ? call
                                       : 0;
  if (n == 0 || n < failure_.first || n >= failure_.first + failure_.times)
    return 0;
  if (failure_.shortTransfer) {
    shortTransfer_ = true;
    return 0;
  }
  return failure_.dosError;
}

} // namespace dizivav
