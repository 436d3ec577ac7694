#pragma once
// The info block of a stored mail: lines key "=" value CR LF. Fields are separated by TAB or
// ",", lines by CR LF, so control characters inside a decoded value would split or shift them:
// they become blanks.
#include <string>
#include <string_view>

namespace ql::mail {

// Control characters (TAB, CR, LF, NUL, ...) replaced by blanks.
std::string fieldText(std::string_view value);

struct AttachmentLines {
  std::string fileName;       // name of the file in the attachments directory
  std::string shortName;      // 8.3 name of that file, empty when the system gives none
  std::string requestedName;  // the name asked for, only when another name was taken
  std::string description;
  std::string contentId;
  bool embeddedMail = false;
};

class InfoBlock {
 public:
  void add(std::string_view key, std::string_view value);
  // The three lines Attach, AttachEx and Attach32 of one attachment file.
  void addAttachment(const AttachmentLines& a);
  // Sets the Crypt line: replaces an existing one, else appends it.
  void setCrypt(std::string_view account);

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace ql::mail
