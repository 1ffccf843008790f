#pragma once

#include "platform/DosError.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dizivav {

// Which operation of a file system fails, and how: every
// operation is counted and logged here before it does anything.
class FailurePlan {
public:
  // Operation number k (counting from 1) fails with the DOS error given,
  // and so do the times - 1 operations after it; with shortTransfer a read
  // or write there moves half its bytes instead (one byte at least).
  void failAt(int k, int dosError = DOS_WRITE_FAULT, bool shortTransfer = false,
              int times = 1);
  // The occurrence-th call (from 1) of the operation named, and the
  // times - 1 calls of it after that, fail with the DOS error given.
  void failOperation(std::string name, int occurrence,
                     int dosError = DOS_WRITE_FAULT, int times = 1);

  // Every file-system operation so far, as "name argument", in order.
  const std::vector<std::string> &operations() const { return log_; }

  // Counts one operation: the DOS error it is to fail with, or 0.
  int strike(std::string_view name, std::string_view argument);
  // True when the operation last counted is to move half its bytes.
  bool shortTransfer() const { return shortTransfer_; }

private:
  struct Failure {
    std::string operation; // empty: counted among all operations
    int first = 0;         // 0: none planned
    int times = 0;
    int dosError = 0;
    bool shortTransfer = false;
  };
  Failure failure_;
  std::vector<std::string> log_;
  std::map<std::string, int, std::less<>> calls_; // per operation name
  bool shortTransfer_ = false;
};

} // namespace dizivav
