#pragma once
// One ImportMail run: a raw RFC 822 message becomes a stored mail file in the destination
// directory plus its attachment files. Nothing of a failed run stays behind.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/random_source.h"
#include "maildriver/attachment_store.h"
#include "maildriver/mime/mail_date.h"

namespace ql::mail {

struct ImportRequest {
  std::string sourceFile;
  // The source's bytes when the caller holds them: the file is then not read (and need not
  // exist); its name still stands in the error texts.
  std::shared_ptr<const std::string> sourceBytes;
  std::string dirUser;    // ends with a separator
  std::string dirDest;    // a separator is added when missing (also to the two below)
  std::string dirAttach;
  std::string dirTemp;
  std::string account;
  std::int32_t addState = 0;
  std::string fileExt;    // "new" when empty
  std::string reserved;   // first line not 0: keep the mail's date as store date
};

// The keep-date flag: the first line of `reserved` read as a number, set when not 0.
bool keepDateFlag(std::string_view reserved);

// The number n of a stored mail's name "In<n>.<extension>" (1 to 999999, no leading 0); none
// for any other name.
std::optional<long> storedMailNumber(std::string_view name);

struct ImportEnvironment {
  const Clock& clock;
  RandomSource& random;
  AttachmentStore::ShortNameOf shortNameOf;  // may be empty
  // Names of the files (not directories) in a directory; the native default lists it directly.
  std::function<std::vector<std::string>(const std::string& dir)> listFiles;
  // Told the mail file's whole path once its part file exists and before the mail is written
  // (see writeMailFile); false stops the import. A caller that must know after a kill whether
  // the mail got stored looks for the part file: stored exactly when it is gone.
  std::function<bool(const std::string& mailFile)> beforeWriting = {};
  // The numbers taken in the destination, kept by a caller that stores many mails into one
  // folder; when given, the folder is not listed.
  const std::set<long>* takenNumbers = nullptr;
};

struct ImportOutcome {
  bool ok = false;
  std::string text;  // the new mail file's name, or the error text
};

ImportOutcome importMail(const ImportRequest& request, const ImportEnvironment& env);

}  // namespace ql::mail
