#pragma once
// ImportMail as the deliverables run it: the system clock, a generator seeded from the clock,
// and the system's directory listing and short (8.3) file names.
#include "maildriver/import_run.h"

namespace ql::mail {

ImportOutcome importMailOnThisSystem(const ImportRequest& request);

}  // namespace ql::mail
