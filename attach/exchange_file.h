#pragma once
// The exchange file between the main program and the picker, and the attachment lines of the
// mail's info text that travel in it.
//
// In:  ProgDir NUL UserDir NUL info text (lines ending in CR LF).
// Out: the number of attachments in decimal NUL the new info text NUL.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "attach/attachment_list.h"

namespace ql::attach {

struct ExchangeIn {
  std::string progDir;  // with a trailing backslash
  std::string userDir;  // with a trailing backslash
  std::string info;
};

// The three fields, or nothing when the bytes do not hold them (fewer than two NULs, or an
// empty ProgDir): the mail's attachments are then unknown and nothing may be written back.
std::optional<ExchangeIn> parseExchangeFile(std::string_view bytes);

struct InfoAttachments {
  AttachmentList list;
  std::optional<std::string> zipName;  // packing was asked for under this name
};

// The attachments the info text names: the "Attach32" lines when there is one, else the
// "Attach" lines; the "ZipFile" line. `facts` gives each file's existence and size.
InfoAttachments attachmentsOfInfo(std::string_view info, const std::function<FileFacts(const std::string&)>& facts);

// The file's short 8.3 path as the file system reports it, empty when it does not exist.
using ShortPathOf = std::function<std::string(const std::string&)>;

// The new info text: the kept lines of `info`, the attachment lines of `list`, and the
// "ZipFile" line when `archiveName` is given and the list is not empty.
//
// An entry is written as "Attach=" short path TAB remark TAB full path, followed by TAB and the
// requested name when it has one. When some entry carries what an "Attach" line cannot hold (a
// content ID or the embedded-mail flag), every entry is written as the three lines "Attach",
// "AttachEx" and "Attach32" of a stored mail, so that a forwarded mail's inline pictures keep
// their link and the next reading (which prefers "Attach32") sees every entry.
std::string infoTextOnOk(std::string_view info, const std::vector<Attachment>& list, const ShortPathOf& shortPathOf,
                         const std::optional<std::string>& archiveName);

// The whole exchange file written on "&OK".
std::string exchangeFileOnOk(std::string_view info, const std::vector<Attachment>& list,
                             const ShortPathOf& shortPathOf, const std::optional<std::string>& archiveName);

// A valid short archive name: base of 1 to 8, extension of at most 3 characters from the
// letters, digits and _^$~!#%&-{}()@'` (compared in upper case).
bool isValidArchiveName(std::string_view name);
// The name written for what the box holds: ".zip" added when it has no ".", "unzipme.zip" when
// the result is not valid, in lower case.
std::string archiveNameToWrite(std::string_view typed);
inline constexpr std::string_view kDefaultArchiveName = "unzipme.zip";

}  // namespace ql::attach
