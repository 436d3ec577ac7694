#pragma once
// The ini files other mail programs leave behind, read as the Windows profile functions read
// them: section and key names without regard to case, the first section of a name counts.
#include <string>
#include <string_view>
#include <vector>

namespace ql::importer {

// The non-empty lines of a section, each without its line end and without surrounding blanks.
std::vector<std::string> iniSectionLines(std::string_view ini, std::string_view section);
// The value of "key=value" in a section, `fallback` when the key or the section is missing.
std::string iniValue(std::string_view ini, std::string_view section, std::string_view key, const std::string& fallback);

}  // namespace ql::importer
