#include "maildriver/mime/mime_parser.h"

#include <algorithm>

#include "maildriver/mime/line_reader.h"

namespace ql::mail {
namespace {

// Header lines longer than this are cut; boundaries are at most 70 characters.
constexpr std::size_t kKeepPerLine = 16 * 1024;

std::string lowerTrimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// A field name is printable ASCII without ":" and ends at the first ":".
bool fieldNameEnd(std::string_view text, std::size_t& colon) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') {
      colon = i;
      return true;
    }
    if (c < 33 || c > 126) return false;
  }
  return false;
}

// "--boundary" or "--boundary--", each optionally followed by blanks.
bool matchesDelimiter(std::string_view text, std::string_view delimiter, bool& close) {
  if (text.substr(0, delimiter.size()) != delimiter) return false;
  std::string_view rest = text.substr(delimiter.size());
  close = rest.substr(0, 2) == "--";
  if (close) rest.remove_prefix(2);
  return rest.find_first_not_of(" \t") == std::string_view::npos;
}

class StructureParser {
 public:
  explicit StructureParser(std::vector<MimePart>& parts) : parts_(parts) {
    parts_.clear();
    parts_.emplace_back();
  }

  void line(const Line& l) {
    if (!frozen_ && !stack_.empty() && !l.cut && l.text.size() >= 2 && l.text[0] == '-' && l.text[1] == '-') {
      for (std::size_t k = stack_.size(); k-- > 0;) {
        bool close = false;
        if (matchesDelimiter(l.text, stack_[k].delimiter, close)) {
          if (!close && parts_.size() >= static_cast<std::size_t>(kMaxMimeParts)) {
            frozen_ = true;  // no more parts: the rest stays content of the part that is open
            break;
          }
          delimiterLine(k, close, l);
          prevBreak_ = l.breakLength;
          return;
        }
      }
    }
    if (mode_ == Mode::kHeaders && headerLine(l)) {
      prevBreak_ = l.breakLength;
      return;
    }
    prevBreak_ = l.breakLength;
  }

  void finish(std::uint64_t eof) {
    // The last line break of a part cut short by the end of the stream is left out, as if the
    // missing delimiter stood there.
    bool child = current_ >= 0 && cur().parent >= 0;
    if (current_ >= 0) endPart(eof, child && eof >= static_cast<std::uint64_t>(prevBreak_) ? eof - static_cast<std::uint64_t>(prevBreak_) : eof);
    for (const auto& open : stack_) parts_[static_cast<std::size_t>(open.part)].bodyEnd = eof;
    stack_.clear();
    parts_[0].bodyEnd = eof;
    if (parts_[0].bodyStart > eof) parts_[0].bodyStart = eof;
  }

 private:
  enum class Mode { kHeaders, kBody, kBetween };
  struct Open {
    int part;
    std::string delimiter;
  };

  MimePart& cur() { return parts_[static_cast<std::size_t>(current_)]; }

  void endPart(std::uint64_t lineStart, std::uint64_t contentEnd) {
    MimePart& p = cur();
    if (mode_ == Mode::kHeaders) {
      p.bodyStart = p.bodyEnd = lineStart;
      describePart(p, p.parent >= 0 ? &parts_[static_cast<std::size_t>(p.parent)] : nullptr);
    } else {
      p.bodyEnd = std::max(p.bodyStart, contentEnd);
    }
    current_ = -1;
  }

  void delimiterLine(std::size_t level, bool close, const Line& l) {
    if (!close && current_ >= 0 && mode_ == Mode::kHeaders && cur().headers.empty() &&
        cur().parent == stack_[level].part && cur().bodyStart == l.start) {
      // A repeated delimiter line opens no empty part.
      cur().bodyStart = cur().bodyEnd = l.end;
      return;
    }
    // The line break in front of a delimiter belongs to the delimiter.
    std::uint64_t contentEnd = l.start >= static_cast<std::uint64_t>(prevBreak_) ? l.start - static_cast<std::uint64_t>(prevBreak_) : 0;
    if (current_ >= 0) endPart(l.start, contentEnd);
    while (stack_.size() > level + 1) {
      MimePart& inner = parts_[static_cast<std::size_t>(stack_.back().part)];
      inner.bodyEnd = std::max(inner.bodyStart, contentEnd);
      stack_.pop_back();
    }
    if (close) {
      // The container is done; its epilogue is skipped until a delimiter of an outer one.
      MimePart& done = parts_[static_cast<std::size_t>(stack_.back().part)];
      done.bodyEnd = std::max(done.bodyStart, contentEnd);
      stack_.pop_back();
      mode_ = Mode::kBetween;
      return;
    }
    MimePart child;
    child.parent = stack_[level].part;
    child.depth = parts_[static_cast<std::size_t>(child.parent)].depth + 1;
    child.headerStart = child.bodyStart = child.bodyEnd = l.end;
    parts_.push_back(std::move(child));
    current_ = static_cast<int>(parts_.size()) - 1;
    mode_ = Mode::kHeaders;
  }

  // True when the line was taken as a header line; otherwise it was body and is handled again.
  bool headerLine(const Line& l) {
    MimePart& p = cur();
    if (l.text.empty() && !l.cut) {
      endHeaders(l.end);
      return true;
    }
    char first = l.text[0];
    if (first == ' ' || first == '\t') {
      if (!p.headers.empty() && keep(l.text.size())) p.headers.back().value += l.text;
      return true;
    }
    std::size_t colon = 0;
    if (fieldNameEnd(l.text, colon)) {
      std::string_view value = std::string_view(l.text).substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      if (keep(l.text.size())) p.headers.push_back({l.text.substr(0, colon), std::string(value)});
      return true;
    }
    if (l.text.compare(0, 5, "From ") == 0) return true;  // mbox envelope line, not a field
    // Neither field nor empty line: the content starts with this line.
    endHeaders(l.start);
    line(l);
    return true;
  }

  bool keep(std::size_t bytes) {
    if (headerBytes_ + bytes > kMaxMimeHeaderBytes) return false;
    headerBytes_ += bytes;
    return true;
  }

  void endHeaders(std::uint64_t bodyStart) {
    MimePart& p = cur();
    p.bodyStart = p.bodyEnd = bodyStart;
    describePart(p, p.parent >= 0 ? &parts_[static_cast<std::size_t>(p.parent)] : nullptr);
    std::optional<std::string> boundary;
    if (p.mediaType.compare(0, 10, "multipart/") == 0 && p.depth < kMaxMimeDepth) {
      if (const HeaderField* ct = findField(p.headers, "Content-Type")) boundary = fieldParameter(ct->value, "boundary");
    }
    if (boundary) {
      while (!boundary->empty() && (boundary->back() == ' ' || boundary->back() == '\t')) boundary->pop_back();
    }
    if (boundary && !boundary->empty()) {
      p.container = true;
      p.boundary = *boundary;
      stack_.push_back({current_, "--" + *boundary});
      current_ = -1;
      mode_ = Mode::kBetween;  // preamble
    } else {
      mode_ = Mode::kBody;
    }
  }

  std::vector<MimePart>& parts_;
  std::vector<Open> stack_;
  int current_ = 0;
  Mode mode_ = Mode::kHeaders;
  int prevBreak_ = 0;
  bool frozen_ = false;
  std::size_t headerBytes_ = 0;
};

}  // namespace

void describePart(MimePart& part, const MimePart* parent) {
  std::string fallback = parent && parent->mediaType == "multipart/digest" ? "message/rfc822" : "text/plain";
  const HeaderField* ct = findField(part.headers, "Content-Type");
  part.mediaType = ct ? mediaTypeOf(ct->value, "text/plain") : fallback;
  const HeaderField* cte = findField(part.headers, "Content-Transfer-Encoding");
  part.transferEncoding = cte ? lowerTrimmed(cte->value) : std::string();
}

bool parseMimeStructure(std::istream& in, std::vector<MimePart>& parts) {
  StructureParser parser(parts);
  LineReader reader(in, kKeepPerLine);
  Line l;
  std::uint64_t eof = 0;
  bool first = true;
  while (reader.next(l)) {
    // An mbox envelope line in front of the first field is no part of the message.
    if (!(first && l.text.compare(0, 5, "From ") == 0)) parser.line(l);
    first = false;
    eof = l.end;
  }
  parser.finish(eof);
  return !reader.failed();
}

}  // namespace ql::mail
