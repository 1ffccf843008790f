#include "recordfile/LanguageFiles.h"

namespace dizivav {

namespace {
constexpr std::string_view TEXT_FILE = "VRQTEXT";
constexpr std::string_view LIST_FILE = "VRQLST";
constexpr std::string_view DEFAULT_DIRECTORY = "LANG";

std::string withExtension(std::string_view base,
                          std::optional<std::string_view> extension) {
  std::string name(base);
  if (extension) {
    name += '.';
    name += *extension;
  }
  return name;
}
} // namespace

std::string textFileName(std::optional<std::string_view> extension) {
  return withExtension(TEXT_FILE, extension);
}

std::string recordFileName(std::string_view extension) {
  return withExtension(TEXT_FILE, extension);
}

std::string listFileName(std::optional<std::string_view> extension) {
  return withExtension(LIST_FILE, extension);
}

std::string languageDirectoryName(std::optional<std::string_view> extension) {
  return std::string(extension.value_or(DEFAULT_DIRECTORY));
}

} // namespace dizivav
