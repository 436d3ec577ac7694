#pragma once
// Where Eudora 5, Pegasus Mail and Opera 6 keep their folders, as the trees the wizard shows.
// Names read from ini files are outside input: only a plain name (no separator, no drive, not
// "." or "..") becomes a node, so that no node leads outside the directory it was found in.
#include <string>
#include <string_view>
#include <vector>

#include "importer/registry_discovery.h"

namespace ql::importer {

// Tree node pictures of the wizard's image list.
enum class NodeState { None = 0, OperaMailbox = 1, OperaSubFolder = 2, EudoraFolder = 3, EudoraMailbox = 4 };

struct SourceNode {
  std::string text;  // shown
  NodeState state = NodeState::None;
  // the node's file (or, for an Eudora folder, its directory) below the folder directory
  std::string path;
  std::vector<SourceNode> children;
};

// True for a name that stays inside the directory it is looked up in.
bool isPlainName(std::string_view name);

// Eudora 5: the directory whose "*.mbx" files and "*.fol" directories form the tree. A given
// folder wins; else the drive subkey of "\Software\Qualcomm\Eudora" and the keys below it,
// one level a key, spell it; without either the previous base directory stays.
std::string eudoraBaseDir(UserRegistry& registry, const std::string& given, const std::string& previous);
// Mailboxes ("*.mbx", state 4) before folders ("*.fol", state 3) on every level.
std::vector<SourceNode> eudoraTree(const std::string& baseDir);

// Pegasus Mail: the folder's name in the first 32 bytes of its header, up to the first byte 0;
// empty when the file holds none (then the tree shows the file name).
std::string pegasusFolderName(std::string_view header);
// Every "*.pmm" file of the directory as a top-level node; its path is the file name.
std::vector<SourceNode> pegasusTree(const std::string& dir);

// Opera 6: the mail root from "Last Directory" and its "Opera6.ini", with separator; empty when
// Opera's directory is not there.
std::string operaMailRoot(UserRegistry& registry);
// The accounts of "Accounts.ini" in the mail root; names that are not plain are left out.
std::vector<std::string> operaAccounts(const std::string& mailRoot);
// The mailboxes (state 1) and sub folders (state 2) of the account's "FOLDER.INI" files.
std::vector<SourceNode> operaTree(const std::string& mailRoot, const std::string& account);

}  // namespace ql::importer
