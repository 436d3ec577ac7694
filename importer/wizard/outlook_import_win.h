#pragma once
// The Outlook importer (mailer 6) over Outlook's automation, late-bound by member names: the
// folder tree and the import of one folder's mail items. Every automation object is released
// when the operation ends, however it ends.
#include <string>
#include <vector>

#include "importer/import_run.h"
#include "importer/outlook_import.h"

namespace ql::importer::wizard {

// Outlook's folder tree; throws when Outlook cannot be reached or a folder cannot be read.
std::vector<OutlookFolderNode> readOutlookFolders();

// Imports the mail items of the folder with `entryId` through `run`. Other items are skipped;
// an item whose properties cannot be read is counted as failed. A failure of Outlook itself
// ends the run with the status "Konnte keine OLE-Verbindung zu Outlook herstellen!".
ImportOutcome importOutlookFolder(ImportRun& run, ImportHost& host, const std::string& entryId);

}  // namespace ql::importer::wizard
