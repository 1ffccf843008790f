// A list file from the fuzzer, applied to a text file of 50 records on the
// in-memory platform: the text file must end up exactly as the line rules
// say, up to the first bad line, with no torn record and a status that
// matches what was told. The record number rule is checked on the raw bytes
// and on every line as well.

#include "Reference.h"

#include "driver/LeadingNumber.h"
#include "driver/Passes.h"
#include "support/Promise.h"
#include "support/Run.h"
#include "support/TextFiles.h"

#include <set>

namespace dizivav::fuzz {
namespace {

constexpr int RECORDS = 50;

void checkLeadingNumber(std::string_view text) {
  std::int64_t got = leadingNumber(text);
  ReferenceNumber want = referenceLeadingNumber(text);
  DIZIVAV_REQUIRE(agrees(got, want), "leadingNumber(" + shown(text) + ") = " +
                                         std::to_string(got) + ", want " +
                                         (want.negative ? "-" : "") +
                                         std::to_string(want.magnitude));
}

void checkListFile(std::string_view listFile) {
  // A few bytes after the last record, which nothing may touch.
  const std::string original = support::textFile(RECORDS, "tail");
  FakePlatform fake;
  fake.addFile("VRQTEXT.FRE", original);
  // The pass runs after the backup is complete.
  fake.addFile("VRQTEXT.FR$", original);
  fake.addFile("VRQLST.FRE", listFile);

  ListModel model = referenceListPass(listFile, RECORDS);
  std::string expected = applied(original, model.writes, model.writes.size());
  std::vector<std::set<std::string>> allowed(RECORDS);
  for (int r = 0; r < RECORDS; ++r)
    allowed[r].insert(expected.substr(r * RECORD_SIZE, RECORD_SIZE));

  int status;
  std::vector<std::string> broken;
  {
    support::PromiseWatch watch(fake, "VRQTEXT.FRE", "VRQTEXT.FR$");
    status = support::statusOf([&] {
      TextRecordFile records(fake.platform(), "FRE");
      // As a run does: marked while it changes, finished at its end.
      records.guardChanges("VRQTEXT.FR$");
      applyListFile(fake.platform(), records, "VRQLST.FRE");
      records.finish();
    });
    if (status == support::STILL_RUNNING)
      status = 0;
    broken = watch.violations(status, &allowed);
  }
  // Built only for a report.
  auto context = [&] {
    return "\nlist file " + shown(listFile) + "\nstatus " +
           std::to_string(status) + "\noutput " + shown(fake.output());
  };
  for (const std::string &b : broken)
    fault(b + context());
  if (status != (model.fails ? 1 : 0))
    fault("status, want " + std::to_string(model.fails ? 1 : 0) + context());
  if (fake.fileBytes("VRQTEXT.FRE") != expected)
    fault("text file differs from the model" + context());
}

} // namespace
} // namespace dizivav::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  using namespace dizivav::fuzz;
  std::string_view input(reinterpret_cast<const char *>(data), size);
  checkLeadingNumber(input);
  for (std::size_t at = 0; at <= input.size();) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos)
      end = input.size();
    checkLeadingNumber(input.substr(at, end - at));
    at = end + 1;
  }
  checkListFile(input);
  return 0;
}
