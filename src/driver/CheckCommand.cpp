#include "driver/CheckFindings.h"
#include "driver/Commands.h"

namespace dizivav {

void checkListFile(Platform platform, const LanguageNames &names) {
  Console &console = platform.console;
  RunPreview preview = previewRun(platform, names);
  std::vector<Finding> findings = checkFindings(preview);
  for (const Finding &finding : findings)
    console.writeOutput(
        console.printable(finding.where, Console::Stream::Output) + ": " +
        console.printable(finding.what, Console::Stream::Output) + "\n");
  if (preview.stop) {
    console.writeOutput(
        "A run would stop at " +
        console.printable(preview.stop->where, Console::Stream::Output) + "\n");
    endCommand(console, STATUS_RUN_WOULD_STOP);
  }
  if (!findings.empty()) {
    console.writeOutput(std::to_string(findings.size()) +
                        (findings.size() == 1 ? " finding" : " findings") +
                        ": a run would not apply everything as written\n");
    endCommand(console, STATUS_FINDINGS);
  }
  console.writeOutput("No findings: a run would apply everything as written\n");
  endCommand(console, 0);
}

} // namespace dizivav
