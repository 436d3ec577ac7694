#pragma once
// One ImportMail run: a raw RFC 822 message becomes a stored mail file in the destination
// directory plus its attachment files. Nothing of a failed run stays behind.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "maildriver/attachment_store.h"
#include "maildriver/file_ops.h"
#include "maildriver/mail_date.h"

namespace ql::mail {

struct ImportRequest {
  std::string sourceFile;
  std::string dirUser;    // ends with a separator
  std::string dirDest;    // a separator is added when missing (also to the two below)
  std::string dirAttach;
  std::string dirTemp;
  std::string account;
  std::int32_t addState = 0;
  std::string fileExt;    // "new" when empty
  std::string reserved;   // first line not 0: keep the mail's date as store date
};

struct ImportEnvironment {
  const Clock& clock;
  RandomSource& random;
  AttachmentStore::ShortNameOf shortNameOf;  // may be empty
  // Names of the files (not directories) in a directory; the native default lists it directly.
  std::function<std::vector<std::string>(const std::string& dir)> listFiles;
};

struct ImportOutcome {
  bool ok = false;
  std::string text;  // the new mail file's name, or the error text
};

ImportOutcome importMail(const ImportRequest& request, const ImportEnvironment& env);

// A uniform [0, 1) generator seeded from the clock, as each run seeds its own.
class SeededRandom final : public RandomSource {
 public:
  SeededRandom();
  double uniform() override;

 private:
  std::uint64_t state_;
};

}  // namespace ql::mail
