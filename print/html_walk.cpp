#include "print/html_walk.h"

#include <map>

#include "base/text.h"
#include "print/html_bounds.h"

namespace ql::print {

namespace {

bool startsNoCase(std::string_view text, std::size_t at, std::string_view what) {
  return at + what.size() <= text.size() && equalsNoCase(text.substr(at, what.size()), what);
}

std::string removedExact(std::string text) {
  for (std::string_view s : {"<DIV>", "</DIV>", "<SPAN>", "</SPAN>"}) text = replaceAll(text, s, "");
  return text;
}

// Cell text: line breaks dropped, BR a line feed, P a new line, other tags removed, three entities.
std::string cellText(std::string_view content) {
  std::string t;
  for (char c : content)
    if (c != '\r' && c != '\n') t += c;
  std::string out;
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '<') {
      if (startsNoCase(t, i, "<BR>")) out += '\n';
      else if (startsNoCase(t, i, "<P ") || startsNoCase(t, i, "<P>")) out += "\r\n";
      std::size_t end = t.find('>', i);
      i = end == std::string::npos ? t.size() : end + 1;
      continue;
    }
    out += t[i++];
  }
  out = replaceAll(out, "&nbsp;", " ");
  out = replaceAll(out, "&gt;", ">");
  out = replaceAll(out, "&lt;", "<");
  std::size_t lead = out.find_first_not_of("\r\n");
  return lead == std::string::npos ? std::string() : out.substr(lead);
}

// The value after `key` in `original` (found in its upper-case copy `upper`): a quoted value up
// to its closing quote, else up to a blank, ";" or ">".
std::string attribute(std::string_view original, std::string_view upper, std::string_view key) {
  std::size_t at = upper.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  while (at < original.size() && original[at] == ' ') ++at;
  std::string_view ends = " ;>\"'";
  if (at < original.size() && (original[at] == '"' || original[at] == '\'')) ends = original.substr(at++, 1);
  std::size_t end = original.find_first_of(ends, at);
  return std::string(original.substr(at, (end == std::string_view::npos ? original.size() : end) - at));
}

// The number of one to three digits `text` begins with; 0 when it begins otherwise.
double leadingNumber(const std::string& text) {
  std::size_t digits = text.find_first_not_of("0123456789");
  if (digits == std::string::npos) digits = text.size();
  return digits > 0 && digits < 4 ? std::stoi(text.substr(0, digits)) : 0;
}

// A cell's font: its first FONT tag (face, size as size x 3 + 3 points) or a style's
// FONT-FAMILY and FONT-SIZE, and the styles any B, STRONG, I, U or STRIKE in it switches on.
StyledRun cellStyle(std::string_view content, double baseSize) {
  std::string upper = toUpperAnsi(content);
  StyledRun r;
  r.size = baseSize;
  if (std::size_t font = upper.find("<FONT"); font != std::string::npos) {
    std::size_t end = upper.find('>', font);
    std::string_view tag = content.substr(font, (end == std::string::npos ? upper.size() : end) - font);
    std::string_view tagUpper = std::string_view(upper).substr(font, tag.size());
    std::string face = attribute(tag, tagUpper, "FACE=");
    r.face = face.substr(0, face.find(','));
    if (double points = leadingNumber(attribute(tag, tagUpper, "SIZE=")); points > 0) r.size = points * 3 + 3;
  }
  if (std::string family = attribute(content, upper, "FONT-FAMILY:"); !family.empty()) r.face = family.substr(0, family.find(','));
  if (double points = leadingNumber(attribute(content, upper, "FONT-SIZE:")); points > 0) r.size = points;
  r.bold = upper.find("<B>") != std::string::npos || upper.find("<STRONG>") != std::string::npos;
  r.italic = upper.find("<I>") != std::string::npos;
  r.underline = upper.find("<U>") != std::string::npos;
  r.strikethrough = upper.find("<STRIKE>") != std::string::npos;
  return r;
}

class Walk {
 public:
  Walk(double fontSize, int textWidth) : base_(fontSize), width_(textWidth), script_(fontSize) {}

  std::vector<HtmlParagraph> run(const std::string& t) {
    upper_ = toUpperAnsi(t);  // once: every search for a tag looks here
    std::size_t i = 0;
    while (i < t.size()) {
      char c = t[i];
      if (c == '<') {
        if (!tag(t, i)) break;
      } else if (c == '&') {
        entity(t, i);
      } else if (c == ' ' || c == '\r' || c == '\n') {
        if (!((pending_.empty() && !inline_) || (!pending_.empty() && pending_.back() == ' '))) pending_ += ' ';
        ++i;
      } else {
        if (static_cast<unsigned char>(c) > 32) pending_ += c;
        ++i;
      }
    }
    if (!pending_.empty() || !current_.runs.empty()) paragraph();
    return std::move(out_);
  }

 private:
  void emitInline() {
    if (pending_.empty()) return;
    StyledRun r = style_;
    r.text = std::move(pending_);
    r.size = script_.size();
    r.offset = script_.offset();
    current_.runs.push_back(std::move(r));
    pending_.clear();
  }
  // Where `what` (upper case) occurs from `from` on, before `end`; npos when not.
  // Searches to the end are remembered, so that many tags without their closing tag do not
  // search the rest of the text over and over.
  std::size_t find(std::string_view what, std::size_t from, std::size_t end = std::string::npos) {
    std::size_t at;
    auto hit = searched_.find(std::string(what));
    if (hit != searched_.end() && hit->second.first <= from &&
        (hit->second.second == std::string::npos || hit->second.second >= from)) {
      at = hit->second.second;
    } else {
      at = upper_.find(what, from);
      searched_[std::string(what)] = {from, at};
    }
    return at == std::string::npos || (end != std::string::npos && at + what.size() > end) ? std::string::npos : at;
  }

  void paragraph() {
    emitInline();
    current_.align = align_;
    current_.leftIndent = list_.indent(width_);
    current_.firstLineIndent = current_.leftIndent == 0 ? 0 : -current_.leftIndent;
    current_.tabIndent = list_.depth() > 0 ? kListIndentStep : 0;
    out_.push_back(std::move(current_));
    current_ = HtmlParagraph{};
    inline_ = false;
  }
  void blockBreak() {
    if (!pending_.empty() || inline_) paragraph();
  }
  void styleChange(bool& flag, bool on) {
    emitInline();
    flag = on;
    inline_ = true;
  }
  void skipTag(const std::string& t, std::size_t& i) {
    std::size_t end = t.find('>', i);
    i = end == std::string::npos ? t.size() : end + 1;
  }

  void entity(const std::string& t, std::size_t& i) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&copy;", "\xa9"}, {"&reg;", "\xae"}, {"&trade;", "\x99"}};
    for (const auto& [name, value] : named)
      if (startsNoCase(t, i, name)) {
        pending_ += value;
        i += name.size();
        return;
      }
    if (startsNoCase(t, i, "&#")) {
      std::size_t j = i + 2;
      int code = 0;
      while (j < t.size() && j < i + 5 && t[j] >= '0' && t[j] <= '9') code = code * 10 + (t[j++] - '0');
      if (code > 0 && code < 256) pending_ += static_cast<char>(code);
      std::size_t semi = t.find(';', j);
      // without a ";" the walk goes on after the digits
      i = semi == std::string::npos ? j : semi + 1;
      return;
    }
    ++i;  // the "&" is dropped, what follows is text
  }

  // False when rendering stops.
  bool tag(const std::string& t, std::size_t& i) {
    if (startsNoCase(t, i, "<HTML")) {
      std::size_t body = find("<BODY", i);
      if (body == std::string::npos) return false;
      i = body;
      skipTag(t, i);
    } else if (startsNoCase(t, i, "</BODY>")) {
      return false;
    } else if (startsNoCase(t, i, "<TABLE")) {
      blockBreak();
      std::size_t end = find("</TABLE>", i);
      if (end == std::string::npos) {
        i += 7;
      } else {
        table(t, i, end + 8);
        i = end + 8;
        inline_ = true;
      }
    } else if (startsNoCase(t, i, "<PRE>")) {
      blockBreak();
      std::size_t end = find("</PRE>", i);
      if (end == std::string::npos) {
        i += 5;
      } else {
        HtmlParagraph pre;
        pre.preformatted = true;
        pre.runs.push_back(StyledRun{t.substr(i + 5, end - i - 5), false, false, false, false, base_, 0});
        out_.push_back(std::move(pre));
        i = end + 6;
      }
    } else if (startsNoCase(t, i, "<P")) {
      blockBreak();
      if (startsNoCase(t, i, "<P>")) {
        i += 3;
      } else {
        std::size_t start = i;
        skipTag(t, i);
        std::string tagText = toUpperAnsi(std::string_view(t).substr(start, i - start));
        if (tagText.find("CENTER") != std::string::npos) align_ = 1;
        if (tagText.find("RIGHT") != std::string::npos) align_ = 2;
      }
    } else if (startsNoCase(t, i, "</P>")) {
      blockBreak();
      align_ = 0;
      i += 4;
    } else if (startsNoCase(t, i, "<UL>") || startsNoCase(t, i, "</UL>") || startsNoCase(t, i, "</OL>")) {
      counter_ = -1;
      skipTag(t, i);
    } else if (startsNoCase(t, i, "<OL>")) {
      counter_ = 1;
      i += 4;
    } else if (startsNoCase(t, i, "<LI>")) {
      blockBreak();
      list_.open();
      pending_ += counter_ < 1 ? std::string("    \x95\t") : "    " + std::to_string(counter_++) + ".\t";
      inline_ = true;
      i += 4;
    } else if (startsNoCase(t, i, "</LI>")) {
      blockBreak();
      list_.close();
      i += 5;
    } else if (styleTag(t, i)) {
    } else if (startsNoCase(t, i, "<SUB>") || startsNoCase(t, i, "<SUP>")) {
      emitInline();
      script_.open(startsNoCase(t, i, "<SUB>") ? ScriptLevels::Sub : ScriptLevels::Sup);
      i += 5;
    } else if (startsNoCase(t, i, "</SUB>") || startsNoCase(t, i, "</SUP>")) {
      emitInline();
      script_.close(startsNoCase(t, i, "</SUB>") ? ScriptLevels::Sub : ScriptLevels::Sup);
      i += 6;
    } else if (startsNoCase(t, i, "<BR>")) {
      pending_ += '\n';
      i += 4;
    } else if (startsNoCase(t, i, "<HR>")) {
      blockBreak();
      HtmlParagraph rule;
      rule.rule = true;
      out_.push_back(std::move(rule));
      inline_ = false;
      i += 4;
    } else if (startsNoCase(t, i, "<FONT")) {
      emitInline();
      skipTag(t, i);
      inline_ = true;
    } else if (startsNoCase(t, i, "</FONT>")) {
      i += 7;
    } else {
      std::size_t end = t.find_first_of(" >", i + 1);
      std::string name = t.substr(i + 1, (end == std::string::npos ? t.size() : end) - i - 1);
      std::size_t closing = name.empty() || name[0] == '/' ? std::string::npos : find(toUpperAnsi("</" + name), i + 1);
      if (closing != std::string::npos) i = closing;
      skipTag(t, i);
    }
    return true;
  }

  bool styleTag(const std::string& t, std::size_t& i) {
    struct Style {
      std::string_view tag;
      bool StyledRun::*flag;
      bool on;
    };
    static const Style styles[] = {
        {"<B>", &StyledRun::bold, true},           {"</B>", &StyledRun::bold, false},
        {"<STRONG>", &StyledRun::bold, true},      {"</STRONG>", &StyledRun::bold, false},
        {"<I>", &StyledRun::italic, true},         {"</I>", &StyledRun::italic, false},
        {"<U>", &StyledRun::underline, true},      {"</U>", &StyledRun::underline, false},
        {"<STRIKE>", &StyledRun::strikethrough, true}, {"</STRIKE>", &StyledRun::strikethrough, false},
    };
    for (const auto& s : styles)
      if (startsNoCase(t, i, s.tag)) {
        styleChange(style_.*s.flag, s.on);
        i += s.tag.size();
        return true;
      }
    return false;
  }

  // A table (t[from, end)) as one paragraph per row, its cells apart by TAB.
  void table(const std::string& t, std::size_t from, std::size_t end) {
    std::size_t pos = from;
    while (true) {
      std::size_t tr = find("<TR", pos, end);
      if (tr == std::string::npos) break;
      std::size_t open = t.find('>', tr), close = find("</TR>", tr, end);
      if (open == std::string::npos || close == std::string::npos || open > close) break;
      HtmlParagraph p;
      std::size_t cpos = open + 1;
      bool first = true;
      while (true) {
        std::size_t td = find("<TD", cpos, close);
        if (td == std::string::npos) break;
        std::size_t copen = t.find('>', td), cclose = find("</TD>", td, close);
        if (copen == std::string::npos || cclose == std::string::npos || copen > cclose) break;
        std::string_view content = std::string_view(t).substr(copen + 1, cclose - copen - 1);
        StyledRun cell = cellStyle(content, base_);
        cell.text = (first ? "" : "\t") + cellText(content);
        p.runs.push_back(std::move(cell));
        first = false;
        cpos = cclose + 5;
      }
      if (p.runs.empty()) p.runs.push_back(StyledRun{"", false, false, false, false, base_, 0});
      out_.push_back(std::move(p));
      pos = close + 5;
    }
  }

  double base_;
  int width_;
  ScriptLevels script_;
  ListIndent list_;
  StyledRun style_;
  HtmlParagraph current_;
  std::string pending_, upper_;
  std::map<std::string, std::pair<std::size_t, std::size_t>> searched_;  // text: from, found
  std::vector<HtmlParagraph> out_;
  bool inline_ = false;
  int align_ = 0;
  int counter_ = 0;
};

}  // namespace

std::string HtmlParagraph::text() const {
  std::string t;
  for (const auto& r : runs) t += r.text;
  return t;
}

std::vector<HtmlParagraph> walkHtml(std::string_view html, double fontSize, int textWidth) {
  return Walk(fontSize, textWidth).run(removedExact(std::string(html)));
}

}  // namespace ql::print
