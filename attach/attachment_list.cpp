/*
 * Keeps the chosen attachments in insertion order with a case-blind path key, cuts remarks to
 * kMaxRemark, and works out the dialog's control states from plain inputs. add checks the key
 * before the cap, so a path already in a full list reports AlreadyListed.
 */
#include "attach/attachment_list.h"

#include "base/text.h"

namespace ql::attach {

std::string displayText(const Attachment& a) {
  if (a.remark.empty()) return a.path;
  return a.path + "   (" + a.remark + ")";
}

AttachmentList::Added AttachmentList::add(Attachment a) {
  if (indexOf(a.path) >= 0) return Added::AlreadyListed;
  if (full()) return Added::Full;
  if (a.remark.size() > kMaxRemark) a.remark.resize(kMaxRemark);
  entries_.push_back(std::move(a));
  return Added::Yes;
}

int AttachmentList::indexOf(const std::string& path) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (equalsNoCase(entries_[i].path, path)) return static_cast<int>(i);
  return -1;
}

int AttachmentList::remove(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries_.size()) return -1;
  entries_.erase(entries_.begin() + i);
  if (entries_.empty()) return -1;
  // Example: with five entries, remove(4) leaves four and returns 3, the new last entry; remove(1)
  // returns 1, the entry that moved up into the gap.
  return static_cast<std::size_t>(i) < entries_.size() ? i : static_cast<int>(entries_.size()) - 1;
}

void AttachmentList::setRemark(int i, const std::string& remark) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries_.size()) return;
  entries_[i].remark = remark.substr(0, kMaxRemark);
}

void AttachmentList::setFacts(int i, const FileFacts& facts) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries_.size()) return;
  entries_[i].exists = facts.exists;
  entries_[i].size = facts.exists ? facts.size : 0;
}

ButtonStates buttonStates(const ButtonInputs& in) {
  ButtonStates s;
  s.viewAttachment = s.remark = s.remove = in.attachmentSelected;
  s.add = s.viewFile = in.fileSelected;
  s.packEnabled = in.attachments > 0;
  // Once the list is empty the pack box shows unchecked whatever the stored check says, and the
  // name box follows it.
  s.packChecked = s.packEnabled && in.packChecked;
  s.nameEnabled = s.packChecked;
  return s;
}

}  // namespace ql::attach
