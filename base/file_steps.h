#pragma once
// The file steps whose standard-library forms read narrow names differently from the C runtime
// on Windows (std::filesystem takes them as UTF-8, the runtime as the ANSI code page, so a
// user folder like "C:\Benutzer\Jürgen" would be two different paths). Each platform has its
// own form; all take names as the system's narrow code page. Empty result: success, else the
// system's error text.
#include <string>
#include <vector>

namespace ql::detail {

// Renames `from` over `to`, replacing an existing `to`.
std::string moveReplacing(const std::string& from, const std::string& to);

// Deletes the file; a file that is not there counts as deleted.
std::string deleteIfThere(const std::string& path);

// Names of the entries of `dir` that are no directories, in the listing's order; false and the
// error text when the folder cannot be read.
bool plainFileNamesIn(const std::string& dir, std::vector<std::string>& names, std::string& errorText);

}  // namespace ql::detail
