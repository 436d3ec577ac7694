#pragma once
// Cuts a mailbox text file (one folder of another mail program) into single raw messages.
// Separator lines are never part of a message; every other line is kept with CR LF behind it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ql::importer {

enum class SeparatorRule {
  Netscape,  // the whole line is "From - ### ### ## ##:##:## ####" ('#' any one character)
  Unix,      // "From " address-with-@ blank(s) "### ### ## ##:##:## ####"
};

bool isSeparator(std::string_view line, SeparatorRule rule);

// A finished message (its lines, each ending in CR LF) and the bytes of the source consumed so
// far, counted as the line lengths plus 2 and capped at the source size. Returning false stops
// the cutting.
using MailSink = std::function<bool(const std::string& mail, std::uint64_t consumed)>;

// Streams the source through in pieces of any size. A separator that is the first line of the
// source cuts nothing; every later one ends the message before it, except when it is the last
// line: the end of the source ends the message then. The end always hands over the message in
// progress, even an empty one (so an empty source gives one empty message, and text before the
// first separator is a message of its own).
class MailboxCutter {
 public:
  // anyLineEnd: CR, LF and CR LF all end a line (mbox files from every system). Otherwise
  // lines end at LF (a CR before it dropped) and a lone CR stays in the line.
  MailboxCutter(SeparatorRule rule, bool anyLineEnd, std::uint64_t sourceSize, MailSink sink);

  // False once the sink has asked to stop.
  bool feed(std::string_view bytes);
  bool finish();

  std::uint64_t mails() const { return mails_; }

 private:
  bool line(std::string_view text);
  bool handOver();

  SeparatorRule rule_;
  bool anyLineEnd_;
  std::uint64_t size_;
  MailSink sink_;
  std::string partial_;        // the line being read
  bool pendingCr_ = false;     // a CR ended the last piece: a LF may follow in the next one
  std::string mail_;
  std::uint64_t consumed_ = 0;
  std::uint64_t lines_ = 0;
  bool cutPending_ = false;    // a separator was read; the cut waits for one more line
  bool stopped_ = false;
  std::uint64_t mails_ = 0;
};

// Reads a whole file through the cutter. Gives false when the file cannot be read.
bool cutMailboxFile(const std::string& path, SeparatorRule rule, bool anyLineEnd, const MailSink& sink);

}  // namespace ql::importer
