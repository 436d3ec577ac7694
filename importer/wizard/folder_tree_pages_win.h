#pragma once
// The source trees of Eudora 5, Pegasus Mail and Opera 6 in the wizard: the nodes with their
// pictures, and the folder dialog that chooses an Eudora or Pegasus directory.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

#include "importer/program_folders.h"

namespace ql::importer::wizard {

// The node pictures (state images 1 an Opera mailbox, 2 an Opera sub folder, 3 an Eudora
// folder, 4 an Eudora mailbox); the caller destroys the list.
HIMAGELIST createNodePictures();

// Adds the nodes below the tree's root, each with its picture; `paths` gets each node's path.
// Folder nodes are expanded.
void addSourceNodes(HWND tree, const std::vector<SourceNode>& nodes, std::map<HTREEITEM, std::string>& paths);

// The system's folder dialog with the title, starting at startDir when it names one. False when
// the user cancels; `dir` then stays.
bool chooseDirectory(HWND owner, const std::string& title, const std::string& startDir, std::string& dir);

}  // namespace ql::importer::wizard
