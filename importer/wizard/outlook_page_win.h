#pragma once
// The wizard page "Outlook": Outlook's folder tree, mail folders marked with image 5.
#include <windows.h>
#include <commctrl.h>

#include <map>

#include "importer/outlook_import.h"

namespace ql::importer::wizard {

class OutlookTree {
 public:
  OutlookTree() = default;
  ~OutlookTree();
  OutlookTree(const OutlookTree&) = delete;
  OutlookTree& operator=(const OutlookTree&) = delete;

  // Empties `tree` and fills it with Outlook's folders; throws when they cannot be read (the
  // tree stays empty then).
  void fill(HWND tree);
  // The source and shown text of the node chosen in `tree` (empty for folders without mail).
  OutlookChoice chosen(HWND tree) const;

 private:
  HIMAGELIST images_ = nullptr;
  std::map<HTREEITEM, OutlookChoice> nodes_;
};

}  // namespace ql::importer::wizard
