#pragma once
// Names of attachment files: the name a part asks for, the content-type table, cleaning and
// unique names in a directory.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "maildriver/content_info.h"

namespace ql::mail {

// Value of a parameter such as "name=" in a header value, found ignoring case (so also as the
// end of "filename="): quoted up to the next double quote, else up to ";" (or "," or blank).
std::string parameterValue(std::string_view value, std::string_view parameter);

struct SplitName {
  std::string base;
  std::string extension;
  bool hasExtension = false;
};

// Name behind the last backslash (none when there is no backslash but a colon), split at its
// last ".".
SplitName splitFileName(std::string_view text);

// Forbidden characters out, empty parts filled in ("File", "ext"), Windows device names such as
// "CON.txt" renamed ("CON_.txt"), cut to 230 characters.
std::string cleanFileName(std::string_view name);

// Label ("Dokument", "Bild", ...) and extension of the content-type table; empty when unlisted.
std::string typeLabel(std::string_view type);
std::string subtypeExtension(std::string_view type, std::string_view subtype);

struct PartName {
  std::string name;
  bool namesFile = false;  // the part asked for a file name itself
};

// Name of the file a part is saved as.
PartName partFileName(const ContentInfo& info);

// "sender - subject.msg" from a prepared header text.
std::string embeddedMailName(std::string_view headerText);

struct UniqueName {
  std::string name;
  bool renamed = false;  // another name than the one asked for was taken
};

// Unique names in one directory (which ends with a separator) during one import run: `name`
// when no file of that name is there, else the first free "base-N.ext" for N = 1, 2, ... The name
// is shortened where the whole path would pass the Windows path limit; that counts as another
// name too. The names handed out are remembered, so that a search for a name asked for again
// resumes behind the number the last one took: one existence probe per name, not one per
// number tried.
class UniqueNames {
 public:
  using Exists = std::function<bool(const std::string& path)>;

  UniqueNames(std::string dir, Exists exists);
  UniqueName take(const std::string& name);
  // A file handed out was removed again.
  void release(const std::string& fileName);

 private:
  bool isFree(const std::string& candidate) const;

  std::string dir_;
  Exists exists_;
  std::unordered_set<std::string> handedOut_;
  std::unordered_map<std::string, long> nextNumber_;  // by the name asked for
};

// One search without memory.
UniqueName uniqueFileName(const std::string& dir, const std::string& name, const UniqueNames::Exists& exists);

}  // namespace ql::mail
