#pragma once

#include "platform/HiddenNames.h"

#include <functional>
#include <string>

namespace dizivav {

// A replacement of a file is written under a hidden host name beside it
// (besideName): "." + the file's host name + one of the suffixes ".new",
// ".new2", ... up to REPLACEMENT_NAMES, the first one free.
std::string replacementSuffix(int n);

// What a backend's attempt to make a replacement under one name gave.
enum class ReplacementAttempt { Made, Taken, Failed };

// Makes a replacement, the same way on every backend: every name of this
// form that a run which ended before its commit left (a file of the
// tool's own making that nothing holds open) is cleared first, so that
// leftovers never pile up until no name is free; then the first free name
// is taken. clear(suffix) removes the leftover under that name, if it is
// one, and leaves anything else alone. make(suffix, fd) makes the file new
// under that name. The descriptor, or -1: make failed (its error stands),
// or every name is taken (allTaken).
int makeReplacement(
    const std::function<void(const std::string &)> &clear,
    const std::function<ReplacementAttempt(const std::string &, int &)> &make,
    bool &allTaken);

} // namespace dizivav
