// Host names beyond ASCII, as the Linux tool shows them to DOS.

#include "HostNameRuns.h"

#include <gtest/gtest.h>

namespace dizivav::e2e {
namespace {

TEST(HostNames, ShowToDosInCodePage437) {
  Runner run = [](const ScratchTree &tree,
                  const std::vector<std::string> &args) {
    return tree.run(args);
  };
  for (const HostNameRun &r : hostNameRuns()) {
    SCOPED_TRACE(r.name);
    r.check(run);
  }
}

} // namespace
} // namespace dizivav::e2e
