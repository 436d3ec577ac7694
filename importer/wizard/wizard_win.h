#pragma once
// The import wizard "Assistent für den Mail-Import": one fixed-size window whose pages are
// groups of controls shown in turn, with the client's connection for its whole life.
#include <windows.h>

#include <memory>
#include <string>

#include "importer/wizard/connection_win.h"

namespace ql::importer::wizard {

// The start steps (connection class, running client, Connect) and the wizard until it is
// closed; the program's exit code.
int runWizard(HINSTANCE instance, int show);

// The scripted form: imports `source` (paths in double quotes, comma-separated) of `mailer`
// into client folder `folder`; 0 when every mail was stored, 1 when the import failed, 2 when
// it could not start. `report` gets the status texts, one a line.
int runScripted(int mailer, const std::string& source, int folder, int direction, std::string& report);

}  // namespace ql::importer::wizard
