#include "maildriver/system_import.h"

namespace ql::mail {

// No short names here; the run lists directories itself.
ImportOutcome importMailOnThisSystem(const ImportRequest& request) {
  SystemClock clock;
  SeededRandom random;
  return importMail(request, ImportEnvironment{clock, random, {}, {}});
}

}  // namespace ql::mail
