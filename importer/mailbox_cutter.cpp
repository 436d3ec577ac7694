#include "importer/mailbox_cutter.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace ql::importer {

namespace {

// '#' stands for any one character; the line must have exactly the pattern's length.
bool matchesPattern(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '#' && pattern[i] != text[i]) return false;
  }
  return true;
}

}  // namespace

bool isSeparator(std::string_view line, SeparatorRule rule) {
  if (rule == SeparatorRule::Netscape) return matchesPattern(line, "From - ### ### ## ##:##:## ####");
  if (line.substr(0, 5) != "From ") return false;
  std::string_view rest = line.substr(5);
  size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return false;
  if (rest.substr(0, blank + 1).find('@') == std::string_view::npos) return false;
  rest.remove_prefix(blank + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return matchesPattern(rest, "### ### ## ##:##:## ####");
}

MailboxCutter::MailboxCutter(SeparatorRule rule, bool anyLineEnd, std::uint64_t sourceSize, MailSink sink)
    : rule_(rule), anyLineEnd_(anyLineEnd), size_(sourceSize), sink_(std::move(sink)) {}

bool MailboxCutter::handOver() {
  ++mails_;
  if (!sink_(mail_, consumed_)) stopped_ = true;
  mail_.clear();
  return !stopped_;
}

bool MailboxCutter::line(std::string_view text) {
  ++lines_;
  consumed_ = std::min(size_, consumed_ + text.size() + 2);
  // the cut of the separator before waits until it is known not to be the last line
  if (cutPending_) {
    cutPending_ = false;
    if (!handOver()) return false;
  }
  if (isSeparator(text, rule_)) {
    if (lines_ > 1) cutPending_ = true;
    return true;
  }
  mail_.append(text);
  mail_.append("\r\n");
  return true;
}

bool MailboxCutter::feed(std::string_view bytes) {
  if (stopped_) return false;
  size_t start = 0;
  if (pendingCr_) {
    pendingCr_ = false;
    if (!bytes.empty() && bytes.front() == '\n') start = 1;  // the LF of a CR LF split between pieces
  }
  while (start < bytes.size()) {
    size_t end = anyLineEnd_ ? bytes.find_first_of("\r\n", start) : bytes.find('\n', start);
    if (end == std::string_view::npos) {
      partial_.append(bytes.substr(start));
      break;
    }
    std::string_view piece = bytes.substr(start, end - start);
    size_t next = end + 1;
    if (bytes[end] == '\r') {
      if (next == bytes.size()) {
        pendingCr_ = true;
      } else if (bytes[next] == '\n') {
        ++next;
      }
    }
    bool ok;
    if (partial_.empty()) {
      if (!anyLineEnd_ && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      ok = line(piece);
    } else {
      partial_.append(piece);
      if (!anyLineEnd_ && partial_.back() == '\r') partial_.pop_back();
      ok = line(partial_);
      partial_.clear();
    }
    if (!ok) return false;
    start = next;
  }
  return true;
}

bool MailboxCutter::finish() {
  if (stopped_) return false;
  if (!partial_.empty()) {
    std::string last;
    last.swap(partial_);
    if (!anyLineEnd_ && last.back() == '\r') last.pop_back();
    if (!line(last)) return false;
  }
  cutPending_ = false;
  return handOver();
}

bool cutMailboxFile(const std::string& path, SeparatorRule rule, bool anyLineEnd, const MailSink& sink) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  MailboxCutter cutter(rule, anyLineEnd, size, sink);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    if (!cutter.feed(std::string_view(buffer.data(), static_cast<size_t>(got)))) return true;
    if (in.bad()) return false;
  }
  if (in.bad()) return false;
  cutter.finish();
  return true;
}

}  // namespace ql::importer
