#pragma once

#include "driver/LanguageUpdate.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dizivav::e2e {

// Runs the tool for language FRE on the in-memory machine, set up by the
// caller, which must complete; the screen it leaves, row by row, as the
// console's model draws it.
inline std::vector<std::string> screenOfAFakeRun(FakePlatform &fake) {
  const char *argv[] = {"DIZIVAV", "FRE"};
  try {
    runLanguageUpdate(fake.platform(), 2, argv);
  } catch (const ProgramEnded &ended) {
    EXPECT_EQ(ended.status, 0) << fake.output() << fake.errors();
  }
  std::vector<std::string> rows;
  for (int row = 1; row <= FakePlatform::ROWS; ++row)
    rows.push_back(fake.screenRow(row));
  return rows;
}

} // namespace dizivav::e2e
