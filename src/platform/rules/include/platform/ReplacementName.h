#pragma once

#include "platform/HiddenNames.h"

#include <functional>
#include <string>

namespace dizivav {

// The name the replacement of the file at a DOS path is made under, for
// the messages: "VRQTEXT.FR$" gives ".VRQTEXT.FR$.new", "FRE\X" gives
// "FRE\.X.new".
std::string replacementNameOf(const std::string &path);

// What a backend's attempt to make a replacement under its one name gave.
enum class ReplacementAttempt { Made, Taken, Failed };

// Makes a replacement, the same way on every backend, under the one hidden
// name beside its file (besideName with REPLACEMENT_SUFFIX): a leftover
// that a run which ended before its commit left there (a file of the
// tool's own making that nothing holds open) is cleared first, so that
// leftovers never pile up; then the name is taken. clear(suffix) removes
// the leftover under that name, if it is one, and leaves anything else
// alone. make(suffix, fd) makes the file new under that name. The
// descriptor, or -1: make failed (its error stands), or a run still writes
// a replacement there (taken), which keeps this one waiting as a busy file.
int makeReplacement(
    const std::function<void(const std::string &)> &clear,
    const std::function<ReplacementAttempt(const std::string &, int &)> &make,
    bool &taken);

} // namespace dizivav
