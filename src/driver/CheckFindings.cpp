#include "driver/CheckFindings.h"

#include "driver/ListLine.h"
#include "driver/ListLineLayout.h"
#include "driver/PrintfDirectives.h"
#include "platform/Cp437.h"
#include "recordfile/TextRecord.h"
#include "recordfile/TextRecordFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace dizivav {

namespace {

std::string hexByte(char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(c));
  return text;
}

std::string codePoint(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

// The Unicode character a code page 437 byte stands for.
char32_t cp437Character(unsigned char byte) {
  std::string glyph;
  appendCp437Glyph(glyph, byte);
  char32_t character = byte;
  utf8Sequence(glyph, character);
  return character;
}

// Built piece by piece: GCC 12 sees an overlap that is not there in a
// chain of string additions.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  shown += text;
  shown += '"';
  return shown;
}

std::string_view textOf(std::string_view record) {
  return record.empty() ? record : record.substr(1);
}

std::string_view recordIn(std::string_view records, std::int64_t n) {
  auto at = static_cast<std::size_t>(n) * RECORD_SIZE;
  if (n < 1 || at + RECORD_SIZE > records.size())
    return {};
  return records.substr(at, RECORD_SIZE);
}

bool applies(const PreviewEntry &entry) {
  return entry.use.refusal.empty() && entry.refusal.empty();
}

} // namespace

RunChecker::RunChecker(std::string_view defaultRecords,
                       std::string_view defaultName, FindingSink sink)
    : defaultRecords_(defaultRecords), defaultName_(defaultName),
      sink_(std::move(sink)) {}

void RunChecker::add(Severity severity, const PreviewLine &line,
                     std::size_t column, std::string what, bool stops) {
  lineFindings_.push_back(
      {severity, listFile_, line.number, column, std::move(what), stops});
}

void RunChecker::checkLine(const RunPreview &preview, const PreviewLine &line) {
  tellBackupStop(preview);
  listFile_ = preview.listFile;
  if (!referencesRead_) {
    referencesRead_ = true;
    for (const PreviewEntry &entry : preview.entries)
      if (applies(entry))
        references_[entry.use.number] = {
            preview.languageDirectory + "\\" + entry.entry.name,
            TextRecordFile::textField(entry.use.reference)};
  }
  if (preview.utf16) {
    // Read as DOS text, UTF-16's zero bytes end every line's fields: the
    // one finding says what the file is.
    if (!utf16Told_)
      checkUtf16(preview);
  } else {
    checkEncoding(preview, line);
    checkFields(preview, line);
    if (line.refusal.empty())
      checkText(preview, line);
  }
  tellLine(line);
}

void RunChecker::tellLine(const PreviewLine &line) {
  std::stable_sort(
      lineFindings_.begin(), lineFindings_.end(),
      [](const Finding &a, const Finding &b) { return a.column < b.column; });
  for (const Finding &finding : lineFindings_)
    sink_(finding, line.taken);
  lineFindings_.clear();
}

void RunChecker::checkUtf16(const RunPreview &preview) {
  utf16Told_ = true;
  const Utf16Form &form = *preview.utf16;
  std::string name = form.bigEndian ? "UTF-16BE" : "UTF-16LE";
  std::string what =
      "the file is UTF-16 (" + std::string(form.bigEndian ? "big" : "little") +
      "-endian, " + (form.marked ? "with" : "without") +
      " a byte order mark), which a run reads as code page 437 bytes";
  bool stops = preview.stop && preview.stop->where == listLinePlace(preview, 1);
  if (stops)
    what += " and stops at: " + preview.stop->why;
  what += "; convert it with iconv -f " +
          std::string(form.marked ? "UTF-16" : name) +
          " -t CP437, or save it as UTF-8 with a byte order mark";
  lineFindings_.push_back(
      {Severity::Error, preview.listFile, 1, 1, what, stops});
}

void RunChecker::checkEncoding(const RunPreview &preview,
                               const PreviewLine &line) {
  if (preview.encoding != ListEncoding::Dos)
    return;
  if (!utf8Told_ && line.looksLikeUtf8) {
    utf8Told_ = true;
    char32_t character = 0;
    utf8Sequence(line.firstSequence, character);
    std::string sequence;
    for (char byte : line.firstSequence) {
      if (!sequence.empty())
        sequence += ' ';
      sequence += hexByte(byte);
    }
    add(Severity::Warning, line, line.firstSequenceAt + 1,
        "the file looks like UTF-8 without its byte order mark (" + sequence +
            " is " + codePoint(character) +
            " in UTF-8): a run takes each byte for a code page 437 "
            "character; save it as UTF-8 with a byte order mark, or "
            "convert it with iconv -f UTF-8 -t CP437");
  }
  if (!latin1Told_ && !line.looksLikeUtf8 && line.latin1At) {
    latin1Told_ = true;
    auto byte = static_cast<unsigned char>(line.latin1Byte);
    add(Severity::Warning, line, *line.latin1At + 1,
        "the file looks like Latin-1: byte " + hexByte(line.latin1Byte) +
            " is " + codePoint(byte) + " in Latin-1, but " +
            codePoint(cp437Character(byte)) +
            " in code page 437, as a run takes it; convert it with "
            "iconv -f LATIN1 -t CP437, or save it as UTF-8 with a byte "
            "order mark");
  }
}

// What stops a run at the line, and fields a run reads other than as
// they stand.
void RunChecker::checkFields(const RunPreview &preview,
                             const PreviewLine &line) {
  bool stopsHere = preview.stop &&
                   preview.stop->where == listLinePlace(preview, line.number);
  for (std::size_t i = 0; i < line.noDosForms.size(); ++i)
    addNoDosForm(line, line.noDosForms[i], stopsHere && i == 0);
  const std::string &taken = line.taken;
  if (!line.refusal.empty()) {
    bool first = stopsHere && line.noDosForms.empty();
    std::size_t column = line.holdsAttribute
                             ? taken.find_first_not_of(" \t\n\v\f\r") + 1
                             : taken.size() + 1;
    add(Severity::Error, line, std::max<std::size_t>(column, 1),
        (first ? "a run would stop here: " : "") + line.refusal, first);
  }
  if (auto fault = listLineLayoutFault(taken))
    add(Severity::Error, line, fault->column, fault->what);
  lengthChecked_ = line.lengthKnown;
  if (lengthChecked_)
    checkLength(line);
  if (line.control)
    addControlByte(line, *line.control);
}

void RunChecker::addNoDosForm(const PreviewLine &line, const NoDosForm &form,
                              bool first) {
  add(Severity::Error, line, form.position,
      describeNoDosForm(form) + " has no code page 437 form" +
          (first ? "; a run converts every line first, and would stop "
                   "here with no record changed"
                 : ""),
      first);
}

void RunChecker::checkLength(const PreviewLine &line) {
  if (line.textLength > RECORD_TEXT_WIDTH)
    add(Severity::Error, line, TEXT_POSITION + RECORD_TEXT_WIDTH + 1,
        "the text has " + std::to_string(line.textLength) +
            " characters: a run keeps " + std::to_string(RECORD_TEXT_WIDTH) +
            " and drops what begins in this column");
}

// Control bytes are data that a run writes as they are; told once a line.
void RunChecker::addControlByte(const PreviewLine &line,
                                const ControlByte &control) {
  add(Severity::Note, line, control.position + 1,
      "control byte " + hexByte(control.byte) +
          ": a run writes it to the record as it is");
}

// What is read of a long line after its start's findings were told: each
// is told at once, so that nothing of the line need be kept for it.
void RunChecker::laterForm(const PreviewLine &line, const NoDosForm &form) {
  addNoDosForm(line, form, false);
  tellLine(line);
}

void RunChecker::laterControl(const PreviewLine &line,
                              const ControlByte &control) {
  addControlByte(line, control);
  tellLine(line);
}

void RunChecker::lineEnd(const PreviewLine &line) {
  // A line visited before its end: its length is known only now.
  if (!lengthChecked_)
    checkLength(line);
  lengthChecked_ = false;
  tellLine(line);
}

// What becomes of the text of a line that a run applies.
void RunChecker::checkText(const RunPreview &preview, const PreviewLine &line) {
  // A line a run applies names a record it can select: at most 32767.
  auto record = static_cast<std::size_t>(line.record);
  if (record >= namedOn_.size())
    namedOn_.resize(std::max<std::size_t>(record + 1, 2 * namedOn_.size()));
  std::size_t &earlier = namedOn_[record];
  if (earlier != 0)
    add(Severity::Warning, line, 1,
        "record " + std::to_string(line.record) +
            " is named again (first on line " + std::to_string(earlier) +
            "): this line wins");
  else
    ++statistics_.setByList;
  earlier = line.number;
  std::string field = TextRecordFile::textField(line.text);
  // Kept only for the comparison with the default language's records.
  if (!defaultRecords_.empty())
    setAsDefault(line.record, field);
  auto reference = references_.find(line.record);
  if (reference != references_.end()) {
    const auto &[path, text] = reference->second;
    // What the translator wrote is lost only where it differs from what
    // the record holds: an export's line gives that back.
    if (text == field)
      add(Severity::Note, line, TEXT_POSITION + 1,
          path + " gives record " + std::to_string(line.record) +
              " this same text, a reference to it");
    else if (textOf(preview.record(line.record)) == field)
      add(Severity::Note, line, TEXT_POSITION + 1,
          path + " replaces this text, which record " +
              std::to_string(line.record) +
              " holds now, with a reference to it");
    else
      add(Severity::Warning, line, TEXT_POSITION + 1,
          path + " replaces this text: a run points record " +
              std::to_string(line.record) + " at that file");
    return;
  }
  if (!line.text.empty() && line.text[0] == '%') {
    add(Severity::Warning, line, TEXT_POSITION + 1,
        "the text begins with %: the host program takes record " +
            std::to_string(line.record) + " for a reference to a file");
    return;
  }
  checkDirectives(preview, line, field);
}

void RunChecker::checkDirectives(const RunPreview &preview,
                                 const PreviewLine &line,
                                 const std::string &field) {
  std::string_view reference;
  std::string_view fromDefault = textOf(recordIn(defaultRecords_, line.record));
  std::string_view now = textOf(preview.record(line.record));
  bool againstDefault = !fromDefault.empty() && !fromDefault.starts_with('%');
  if (againstDefault)
    reference = fromDefault;
  else if (!now.empty() && !now.starts_with('%'))
    reference = now;
  else
    return;
  if (reference == field)
    return;
  // The blanks that pad a record are no part of its last directive.
  auto trim = [](std::string_view text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  std::string_view trimmed = trim(field);
  // Without a % on either side both have no directive: most texts.
  if (reference.find('%') == std::string_view::npos &&
      trimmed.find('%') == std::string_view::npos)
    return;
  std::string source =
      againstDefault ? std::string(defaultName_) + " record " +
                           std::to_string(line.record) + " has"
                     : "record " + std::to_string(line.record) + " now has";
  std::vector<PrintfDirective> wanted = printfDirectives(trim(reference));
  std::vector<PrintfDirective> given = printfDirectives(trimmed);
  std::size_t i = 0;
  while (i < wanted.size() && i < given.size() &&
         sameArguments(wanted[i], given[i]))
    ++i;
  if (i == wanted.size() && i == given.size())
    return;
  std::size_t column = TEXT_POSITION + 1 +
                       (i < given.size() ? given[i].position : trimmed.size());
  add(Severity::Error, line, column,
      (given.empty()
           ? std::string("the text has no % directive")
           : "the text's % directives are " + quoted(directiveList(given))) +
          ", where " + source + " " +
          (wanted.empty() ? std::string("none")
                          : quoted(directiveList(wanted))) +
          ": the host program would fill them in wrongly");
}

// The stop at the mark's or the backup's name comes before every line's.
void RunChecker::tellBackupStop(const RunPreview &preview) {
  if (backupStopTold_ || !preview.stopsAtBackup)
    return;
  backupStopTold_ = true;
  sink_({Severity::Error, preview.stop->where, 0, 0,
         "a run would stop here: " + preview.stop->why, true},
        {});
}

CheckStatistics RunChecker::finish(const RunPreview &preview) {
  tellBackupStop(preview);
  checkDirectory(preview);
  if (!defaultRecords_.empty())
    compareToDefault(preview);
  return statistics_;
}

void RunChecker::checkDirectory(const RunPreview &preview) {
  auto tell = [&](Severity severity, const std::string &where, std::string what,
                  bool stops = false) {
    sink_({severity, where, 0, 0, std::move(what), stops}, {});
  };
  std::string pattern = preview.languageDirectory + "\\*.*";
  if (!preview.directoryRead)
    tell(Severity::Error, pattern,
         (preview.stop && preview.stop->where == pattern
              ? "a run would stop here: " + preview.stop->why
              : "Error encountered!"),
         preview.stop && preview.stop->where == pattern);
  std::map<std::int64_t, std::string> namedBy;
  for (const PreviewEntry &entry : preview.entries) {
    std::string where = preview.languageDirectory + "\\" + entry.entry.name;
    if (!entry.use.refusal.empty()) {
      // A file the run skips for its name is no fault; a reference that
      // does not fit the record is one.
      tell(entry.use.refusal == "path too long" ? Severity::Warning
                                                : Severity::Note,
           where, "not processed (" + std::string(entry.use.refusal) + ")");
      continue;
    }
    if (!entry.refusal.empty()) {
      bool first = preview.stop && preview.stop->where == where;
      tell(Severity::Error, where,
           (first ? "a run would stop here: " : "") + entry.refusal, first);
      continue;
    }
    std::int64_t record = entry.use.number;
    auto [earlier, first] = namedBy.try_emplace(record, where);
    if (!first) {
      tell(Severity::Warning, where,
           "names record " + std::to_string(record) + " as " + earlier->second +
               " does: this file wins");
      earlier->second = where;
    }
  }
  statistics_.pointedAtFiles = namedBy.size();
}

void RunChecker::setAsDefault(std::int64_t record, std::string_view text) {
  auto n = static_cast<std::size_t>(record);
  if (n >= asDefault_.size())
    asDefault_.resize(std::max<std::size_t>(n + 1, 2 * asDefault_.size()),
                      AsDefault::Unset);
  // Past the default language's last record nothing is compared.
  bool same =
      (n + 1) * RECORD_SIZE <= defaultRecords_.size() &&
      text == defaultRecords_.substr(n * RECORD_SIZE + 1, RECORD_TEXT_WIDTH);
  asDefault_[n] = same ? AsDefault::Same : AsDefault::Differs;
}

// The records whose text after a run, once every line and file applies,
// is the default language's.
void RunChecker::compareToDefault(const RunPreview &preview) {
  for (const PreviewEntry &entry : preview.entries)
    if (applies(entry))
      setAsDefault(entry.use.number,
                   TextRecordFile::textField(entry.use.reference));
  statistics_.comparedToDefault = true;
  std::size_t count =
      std::min(preview.records.size(), defaultRecords_.size()) / RECORD_SIZE;
  for (std::size_t n = 1; n < count; ++n) {
    auto number = static_cast<std::int64_t>(n);
    if (!TextRecordFile::selectionRefusal(number, preview.recordCount).empty())
      break;
    ++statistics_.comparedRecords;
    AsDefault set = n < asDefault_.size() ? asDefault_[n] : AsDefault::Unset;
    if (set == AsDefault::Unset
            ? textOf(preview.record(number)) ==
                  defaultRecords_.substr(n * RECORD_SIZE + 1, RECORD_TEXT_WIDTH)
            : set == AsDefault::Same)
      ++statistics_.asInDefault;
  }
}

} // namespace dizivav
