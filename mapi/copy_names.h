#pragma once
// Names of the attachment copies in the program's "Temp\" folder: the file's own name, or
// "0_" + name, "1_" + name... when that is taken, so that no earlier copy is overwritten.
#include <functional>
#include <string>
#include <string_view>

namespace ql::mapi {

// The file name part of a Windows path ("C:\a\b.txt" gives "b.txt"); "/" and ":" end a
// folder part as well.
std::string fileNamePart(std::string_view path);

// The first free name; `taken` says whether a name exists in the folder already. Empty when
// every name up to a sane limit is taken.
std::string freeCopyName(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace ql::mapi
