#include "driver/CheckFindings.h"

#include "driver/LeadingNumber.h"
#include "driver/ListLine.h"
#include "recordfile/TextRecord.h"

#include <cstdio>
#include <map>

namespace dizivav {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where a line's record number ends, reading it as a run does.
std::size_t numberEnd(std::string_view line, std::size_t &firstDigit) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' ||
                             (line[i] >= 10 && line[i] <= 13)))
    ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-'))
    ++i;
  firstDigit = i;
  while (i < line.size() && isDigit(line[i]))
    ++i;
  return i;
}

std::string hexByte(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
  return text;
}

void checkLine(const RunPreview &preview, const PreviewLine &line,
               std::map<std::int64_t, std::size_t> &namedBy, bool &utf8Told,
               std::vector<Finding> &findings) {
  std::string where = listLinePlace(preview, line.number);
  auto add = [&](std::string what) {
    findings.push_back({where, std::move(what), false});
  };
  if (preview.encoding == ListEncoding::Dos && !utf8Told &&
      line.looksLikeUtf8) {
    utf8Told = true;
    add("looks like UTF-8, but the file does not begin with the UTF-8 byte "
        "order mark: its bytes would go to the records as they are");
  }
  std::string_view taken = line.taken;
  std::size_t firstDigit = 0;
  std::size_t end = numberEnd(taken, firstDigit);
  if (firstDigit < ATTRIBUTE_POSITION && end > ATTRIBUTE_POSITION) {
    std::int64_t meant = leadingNumber(taken.substr(0, ATTRIBUTE_POSITION));
    std::string digit(1, taken[ATTRIBUTE_POSITION]);
    std::string what = "position 5 continues the record number: the line "
                       "names record " +
                       std::to_string(line.record) + "; ";
    // Three digits and a blank keep a digit attribute apart.
    char spelled[8];
    std::snprintf(spelled, sizeof spelled, "%03d", static_cast<int>(meant));
    if (meant > 999)
      what += "record " + std::to_string(meant) +
              " cannot have a digit for its attribute byte";
    else
      what += "for record " + std::to_string(meant) + " with attribute " +
              digit + " write \"" + spelled + " " + digit + "\"";
    add(what);
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    auto byte = static_cast<unsigned char>(taken[i]);
    if (byte < 0x20 || byte == 0x7F) {
      add("control byte " + hexByte(taken[i]) + " at position " +
          std::to_string(i + 1));
      break;
    }
  }
  if (line.textLength > RECORD_TEXT_WIDTH)
    add("text of " + std::to_string(line.textLength) + " characters, cut at " +
        std::to_string(RECORD_TEXT_WIDTH));
  if (!line.text.empty() && line.text[0] == '%')
    add("text begins with %: the record would become a reference to a file");
  auto [earlier, first] = namedBy.try_emplace(line.record, line.number);
  if (!first) {
    add("record " + std::to_string(line.record) +
        " is named again (first on line " + std::to_string(earlier->second) +
        "): this line wins");
    earlier->second = line.number;
  }
}

} // namespace

std::vector<Finding> checkFindings(const RunPreview &preview) {
  std::vector<Finding> findings;
  std::map<std::int64_t, std::size_t> namedBy; // record: last list line
  bool utf8Told = false;
  // The line where a run would stop is checked too: what is found there
  // often tells why.
  for (const PreviewLine &line : preview.lines)
    checkLine(preview, line, namedBy, utf8Told, findings);

  std::map<std::int64_t, std::string> namedByFile;
  for (const PreviewEntry &entry : preview.entries) {
    std::string where = preview.languageDirectory + "\\" + entry.entry.name;
    if (!entry.use.refusal.empty()) {
      findings.push_back(
          {where, "not processed (" + std::string(entry.use.refusal) + ")"});
      continue;
    }
    std::int64_t record = entry.use.number;
    if (preview.stop && preview.stop->where == where)
      break;
    auto line = namedBy.find(record);
    if (line != namedBy.end())
      findings.push_back({where, "replaces the text that " +
                                     listLinePlace(preview, line->second) +
                                     " gives record " +
                                     std::to_string(record)});
    auto [earlier, first] = namedByFile.try_emplace(record, where);
    if (!first) {
      findings.push_back({where, "names record " + std::to_string(record) +
                                     " as " + earlier->second +
                                     " does: this file wins"});
      earlier->second = where;
    }
  }
  if (preview.stop)
    findings.push_back({preview.stop->where,
                        "a run would stop here: " + preview.stop->why, true});
  return findings;
}

} // namespace dizivav
