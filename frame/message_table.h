#pragma once
// Each program keeps its German texts in one numbered table. The texts are written in UTF-8 here
// and handed out in the ANSI code page the windows and files use.
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace ql::frame {

class MessageTable {
 public:
  MessageTable(std::initializer_list<std::pair<const int, std::string_view>> utf8Texts);

  // The text of `number`, ANSI; empty for an unknown number.
  std::string text(int number) const;
  // The text with every "%1" and "%2" replaced (one pass: replacements are not scanned again).
  std::string text(int number, std::string_view p1, std::string_view p2 = {}) const;

 private:
  std::map<int, std::string> texts_;
};

std::string fillIn(std::string_view text, std::string_view p1, std::string_view p2 = {});

// The last error of a module: set by a failing operation, quoted by a later message.
class LastError {
 public:
  void set(std::string text) { text_ = std::move(text); }
  void clear() { text_.clear(); }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

// A message followed by CR LF and the error in parentheses, as the modules show errors.
std::string withError(std::string_view text, std::string_view error);

}  // namespace ql::frame
