#pragma once
// The stand-in client's folders: kept in a small text file "folders.txt" in the store, one line
// per folder ("<depth> TAB <name> TAB <directory>") in the depth-first order in which the
// connection numbers them 1 to count.
#include <string>
#include <vector>

namespace ql::standin {

struct ClientFolder {
  int level = 0;
  std::string name;
  std::string dir;  // below the store, without separator
};

std::vector<ClientFolder> parseFolderList(const std::string& text);
std::string formatFolderList(const std::vector<ClientFolder>& folders);
// The folders of a new store, in alphabetical order.
std::vector<ClientFolder> initialFolders();

// Adds `name` among the children of folder `parent` in alphabetical order (1-based); its number, 0 when there is no
// such parent.
int addFolder(std::vector<ClientFolder>& folders, int parent, const std::string& name);

// Names the client accepts: not empty, no blanks at either end, none of the characters a
// file name cannot hold.
bool acceptableFolderName(const std::string& name);

}  // namespace ql::standin
