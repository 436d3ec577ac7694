/*
 * Turns the command line and the text of WM_COPYDATA requests into plain values, and builds the
 * texts the server sends or writes back. A request first goes through requestLines, which cuts it
 * at a NUL and splits it into lines. The parse functions then pick their NAME=value lines from
 * that list. Each one takes only values that parse and keeps its default otherwise. Numbers are
 * read by hand, so the decimal point is always '.' whatever the locale. No state is kept between
 * calls.
 */
#include "htmlview/server/server_protocol.h"

#include "base/ansi.h"
#include "base/text.h"

namespace ql::htmlserver {
namespace {

// True when `text` begins with `prefix`, compared without case; the length test comes first so the
// substring never runs past the end of a shorter text.
bool startsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// "NAME=value" of a request line when its name matches in any case.
std::optional<std::string> valueOf(const std::string& line, std::string_view name) {
  // The length test makes sure the position after the name exists, and '=' must stand right there,
  // so "MARGIN_LEFTX=1" and a bare "MARGIN_LEFT" give nothing. The value is the rest after '=',
  // passed through trim.
  if (line.size() <= name.size() || line[name.size()] != '=' || !startsNoCase(line, name)) return std::nullopt;
  return trim(std::string_view(line).substr(name.size() + 1));
}

// Two passes. The first accepts a sign only at the start, one point and digits, and needs at least
// one digit. The second sums all digits and divides by ten for each digit after the point. "1.25"
// gives whole 125 and scale 100, so 1.25; "3" leaves scale at 0 and stays 3; "1,5" fails at the
// comma.
std::optional<double> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // "." is the decimal point whatever the locale says; digits, one point and a sign only
  bool point = false, digit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if ((c == '-' || c == '+') && i == 0) continue;
    // A second point is not skipped here, so it fails the digit test below.
    if (c == '.' && !point) { point = true; continue; }
    if (c < '0' || c > '9') return std::nullopt;
    digit = true;
  }
  if (!digit) return std::nullopt;
  // scale stays 0 until the point, then becomes 1 and gains a factor of ten with each later digit;
  // "-.5" gives 5 / 10, negated to -0.5.
  double whole = 0, scale = 0;
  for (char c : text) {
    if (c == '.') { scale = 1; continue; }
    if (c < '0' || c > '9') continue;
    whole = whole * 10 + (c - '0');
    scale *= 10;
  }
  if (scale > 0) whole /= scale;
  return text[0] == '-' ? -whole : whole;
}

// Takes an optional sign and then digits only. It refuses more than 20 characters, a lone sign and
// a magnitude above 0xFFFFFFFF.
std::optional<std::int64_t> integer(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Checking after each digit keeps v far inside 64 bits: "4294967296" fails at its last digit.
    if (v > 0xFFFFFFFFLL) return std::nullopt;
  }
  // The minus applies to the whole magnitude, so "-2147483640" comes back negative, as the colour
  // test expects.
  return text[0] == '-' ? -v : v;
}

// Drops at most one leading '<' and one trailing '>', each on its own, so "<a" becomes "a" and
// "<>" becomes empty.
std::string stripBrackets(std::string id) {
  if (!id.empty() && id.front() == '<') id.erase(0, 1);
  if (!id.empty() && id.back() == '>') id.pop_back();
  return id;
}

}  // namespace

// The mode words match only at the very start and only in upper case. For a conversion, the input
// runs from the first ';' to the next one, and the output is everything after it. The output must
// hold at least one character plus a closing ';', which is dropped. "HTML2TEXT;a.htm;sub;b.txt;"
// gives input "a.htm" and output "sub;b.txt".
Command parseCommand(const std::vector<std::string>& args) {
  std::string s;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ' ';
    s += args[i];
  }
  Command c;
  // Whatever follows "HTMLVIEW;" is ignored.
  if (s.rfind("HTMLVIEW;", 0) == 0) {
    c.mode = Mode::View;
    return c;
  }
  Mode mode;
  if (s.rfind("HTML2RTF;", 0) == 0) mode = Mode::ToRtf;
  else if (s.rfind("HTML2TEXT;", 0) == 0) mode = Mode::ToText;
  else return c;
  // The first ';' is the one ending the mode word, which the prefix test above guarantees.
  std::string rest = s.substr(s.find(';') + 1);
  std::size_t semi = rest.find(';');
  if (semi == std::string::npos) return c;
  std::string input = rest.substr(0, semi);
  std::string output = rest.substr(semi + 1);
  // An empty input or an output of just ";" leaves the command at None with both paths empty.
  if (input.empty() || output.size() < 2 || output.back() != ';') return c;
  output.pop_back();
  c.mode = mode;
  c.input = std::move(input);
  c.output = std::move(output);
  return c;
}

// CR, LF and CR LF each end a line, and empty lines between breaks are kept. Text after the last
// break becomes a line only when it is not empty, so "A=1\r\n\nB" gives "A=1", "" and "B".
std::vector<std::string> requestLines(const char* data, std::size_t size) {
  std::vector<std::string> lines;
  if (!data) return lines;
  std::string_view text(data, size);
  // Anything after a NUL is dropped even when size counts it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // Skips the LF of a CR LF pair so it does not end a second, empty line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Lines are walked from last to first. Each SOURCE= overwrites the one found before, so the
// topmost wins. PICTURE= entries are inserted at the front so they end up in text order. A source
// is cut at its first tab.
LoadRequest parseLoadRequest(const std::vector<std::string>& lines, const std::string& programDir) {
  LoadRequest r;
  std::vector<std::string> entries;
  // from the last line to the first: the first SOURCE= line of the text wins
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string& line = *it;
    if (startsNoCase(line, "SOURCE=")) {
      std::string path = line.substr(7);
      r.source = path.substr(0, path.find('\t'));
    }
    if (startsNoCase(line, "PICTURE=")) entries.insert(entries.begin(), line.substr(8));
  }
  for (const std::string& e : entries) {
    std::vector<std::string> f = split(e, '\t');
    // A picture needs four non-empty tab-separated fields: directory, name, file name and content
    // id. Further fields are ignored; an entry with fewer fields or an empty one is skipped.
    if (f.size() < 4 || f[0].empty() || f[1].empty() || f[2].empty() || f[3].empty()) continue;
    PictureEntry p;
    p.directory = f[0];
    if (p.directory.back() != '\\') p.directory += '\\';
    // A directory without ':' in its second place is taken below the program folder, so
    // "temp\att\" becomes programDir + "temp\att\". "D:" becomes "D:\" and stays as it is. A
    // directory of only two characters, such as "x\", is also left unchanged.
    if (p.directory.size() > 2 && p.directory[1] != ':') p.directory = programDir + p.directory;
    p.name = f[1];
    p.fileName = f[2];
    p.contentId = toUpperAnsi(stripBrackets(f[3]));
    // An id of brackets only, "<>", is empty here and the entry is dropped.
    if (p.contentId.empty()) continue;
    r.pictures.push_back(std::move(p));
  }
  return r;
}

// Looks for "CID:" anywhere in the upper-cased source, not only at its start, and returns
// everything after it. Web, file and UNC sources contain no such text and give an empty id.
std::string pictureIdOf(std::string_view source) {
  std::string upper = toUpperAnsi(source);
  std::size_t at = upper.find("CID:");
  if (at == std::string::npos) return {};
  std::string id = upper.substr(at + 4);
  if (!id.empty() && id.back() == '"') id.pop_back();
  return id;
}

// Every line is tried against each name, so a later line overrides an earlier one. A value that
// does not parse leaves the previous value, or the default, in place.
PrintSettings parsePrintRequest(const std::vector<std::string>& lines) {
  PrintSettings p;
  for (const std::string& line : lines) {
    struct Margin { const char* name; double* value; };
    for (Margin m : {Margin{"MARGIN_LEFT", &p.marginLeft}, Margin{"MARGIN_BOTTOM", &p.marginBottom},
                     Margin{"MARGIN_RIGHT", &p.marginRight}, Margin{"MARGIN_TOP", &p.marginTop}}) {
      if (auto v = valueOf(line, m.name))
        if (auto d = decimal(*v)) *m.value = *d;
    }
    if (auto v = valueOf(line, "PRINT_FIRST"))
      if (auto n = integer(*v)) p.firstPage = static_cast<int>(*n);
    if (auto v = valueOf(line, "PRINT_LAST"))
      if (auto n = integer(*v)) p.lastPage = static_cast<int>(*n);
  }
  return p;
}

// Same scheme as the print request: a field stays empty unless some line names it with a whole
// number. The integer range lets both 0x00BBGGRR values and negative numbers such as -2147483640
// through.
ColourSettings parseColourRequest(const std::vector<std::string>& lines) {
  ColourSettings c;
  struct Field { const char* name; std::optional<std::int64_t>* value; };
  for (const std::string& line : lines) {
    for (Field f : {Field{"DefBackground", &c.background}, Field{"DefFontColor", &c.fontColor},
                    Field{"DefHotSpotColor", &c.hotSpotColor}, Field{"DefOverLinkColor", &c.overLinkColor},
                    Field{"DefVisitedLinkColor", &c.visitedLinkColor}}) {
      if (auto v = valueOf(line, f.name))
        if (auto n = integer(*v)) *f.value = *n;
    }
  }
  return c;
}

std::string charsetLabelOf(int windowsCharset) {
  // Only the low byte counts, so 0x1EE is read as 238.
  switch (windowsCharset & 0xFF) {
    case 0: return "windows-1252";    // ANSI_CHARSET
    case 238: return "windows-1250";  // EASTEUROPE_CHARSET
    default: return {};
  }
}

std::string controlText(int id) { return kControlTextPrefix + std::to_string(id); }

// Each id goes on its own CR LF line after the heading, with the prefix written here.
std::string shutdownText(const std::vector<int>& liveIds) {
  if (liveIds.empty()) return {};
  std::string s = "The following controls where still not destroyed: \r\n";
  for (int id : liveIds) s += "Quillo_Ctrl32_Html_" + std::to_string(id) + "\r\n";
  return s;
}

// The unsigned wParam and the signed lParam are both printed in decimal, so an lParam of -1 shows
// as "-1".
std::string debugMessageHtml(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  return "<b>Debug-Ausgabe<br>Message WM_QLCTRL32</b><br>Msg: " + std::to_string(message) +
         "<br>wParam: " + std::to_string(wParam) + "<br>lParam: " + std::to_string(lParam);
}

std::string debugCopyDataHtml(unsigned message, std::uintptr_t from, std::uintptr_t request) {
  return "<b>Debug-Ausgabe<br>Message WM_COPYDATA</b><br>Msg: " + std::to_string(message) +
         "<br>From: " + std::to_string(from) + "<br>CopyDataStruct.dwData: " + std::to_string(request);
}

std::string debugWheelHtml(unsigned message, int keys, int delta, int x, int y) {
  return "<b>Debug-Ausgabe<br>Message WM_MOUSEWHEEL</b><br>Msg: " + std::to_string(message) +
         "<br>Keys: " + std::to_string(keys) + "<br>WheelDelta: " + std::to_string(delta) +
         "<br>XPos: " + std::to_string(x) + "<br>YPos: " + std::to_string(y);
}

std::string linkNotification(std::string_view target, std::string_view text) {
  std::string s(target);
  s += "\r\n";
  s += text;
  s += "\r\n";
  s += '\0';
  return s;
}

// After utf8ToAnsi, the text is cut at each LF and one CR before it is dropped. Every line, the
// last included, gets CR LF. A final LF adds no empty line, and empty input gives empty output.
// "a\r\n\nb" becomes "a\r\n\r\nb\r\n".
std::string ansiLinesCrLf(std::string_view utf8) {
  std::string ansi = utf8ToAnsi(utf8);
  std::string out;
  std::size_t start = 0;
  while (start < ansi.size()) {
    std::size_t end = ansi.find('\n', start);
    if (end == std::string::npos) end = ansi.size();
    std::string_view line(ansi.data() + start, end - start);
    // A CR anywhere else in a line is kept as it is.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += line;
    out += "\r\n";
    start = end + 1;
  }
  return out;
}

}  // namespace ql::htmlserver
