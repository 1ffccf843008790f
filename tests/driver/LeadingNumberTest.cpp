#include "driver/LeadingNumber.h"

#include <gtest/gtest.h>

namespace dizivav {
namespace {

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  struct Case {
    std::string_view text;
    std::int64_t value;
  } cases[] = {
      {"12", 12},
      {"0012X Welcome", 12},
      {"  12X Welcome", 12},
      {"00121 Welcome", 121},
      {"\t\n\v\f\r7", 7},
      {"-5", -5},
      {"+9", 9},
      {"12A", 12},
      {"", 0},
      {"X12", 0},
      {"- 5", 0},
      {"--5", 0},
      {"70000", 70000},
      {"-70000", -70000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

TEST(LeadingNumber, SaturatesInsteadOfOverflowing) {
  std::int64_t huge = leadingNumber("99999999999999999999999999999");
  EXPECT_GT(huge, 32767);
  EXPECT_LT(-huge, -32768);
  EXPECT_EQ(leadingNumber("-99999999999999999999999999999"), -huge);
}

} // namespace
} // namespace dizivav
