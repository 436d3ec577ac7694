#pragma once
// The list of attachments chosen so far: one entry per file, keyed by its full path without
// regard to case, at most 100 entries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ql::attach {

inline constexpr std::size_t kMaxAttachments = 100;
inline constexpr std::size_t kMaxRemark = 120;

struct Attachment {
  std::string path;  // full (long) path, the key
  std::string remark;
  std::uint64_t size = 0;  // 0 when the file does not exist
  bool exists = false;
  // Carried over from the mail's info lines, so that confirming keeps them.
  std::string requestedName;
  std::string contentId;
  bool embeddedMail = false;

  bool operator==(const Attachment&) const = default;
};

// What the list shows in its first column: the path, and the remark in parentheses after three
// blanks when there is one.
std::string displayText(const Attachment& a);

// The file facts an entry shows; the Windows side asks the file system, tests pass their own.
struct FileFacts {
  bool exists = false;
  std::uint64_t size = 0;
};

class AttachmentList {
 public:
  enum class Added { Yes, AlreadyListed, Full };

  Added add(Attachment a);
  // The entry's index, or -1.
  int indexOf(const std::string& path) const;
  // Removes entry `i`; returns the entry to select now: the one at its place, else the last one,
  // -1 when the list is empty.
  int remove(int i);
  // The remark, cut to 120 characters.
  void setRemark(int i, const std::string& remark);
  void setFacts(int i, const FileFacts& facts);

  const std::vector<Attachment>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool full() const { return entries_.size() >= kMaxAttachments; }

 private:
  std::vector<Attachment> entries_;
};

// Which controls are enabled, from what is selected and listed.
struct ButtonInputs {
  bool attachmentSelected = false;
  bool fileSelected = false;  // a selected item of the file view that is not a folder
  std::size_t attachments = 0;
  bool packChecked = false;
};
struct ButtonStates {
  bool viewAttachment = false, remark = false, remove = false;
  bool add = false, viewFile = false;
  bool packEnabled = false, packChecked = false, nameEnabled = false;
  bool operator==(const ButtonStates&) const = default;
};
ButtonStates buttonStates(const ButtonInputs& in);

}  // namespace ql::attach
