/*
 * Holds the stateless text rules of the mailbox manager: list columns for size and number, a
 * lenient parse of a mail's Date header, and a file name built from subject and sender. It also
 * builds the RTF shown for a header, splits a server's TOP answer into header, body and line
 * count, and makes the first lines readable. Each function takes text and returns text or an
 * optional, with nullopt for input it cannot read.
 */
#include "receive/mailbox/mailbox_rules.h"

#include <array>
#include <cctype>

#include "base/text.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/text_decoding.h"
#include "maildriver/mime/transfer_codecs.h"

namespace ql::receive::mailbox {
namespace {

// Takes ASCII digits only, with no locale involved.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The cast keeps bytes above 127 from reaching isalpha as negative values, which would be
// undefined.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string padFront(std::string text, std::size_t width) {
  // Pads on the left to right-align. Longer text is returned whole, never cut.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// A run of at most `maxDigits` digits; longer runs are no part of a date.
std::optional<int> digitsValue(std::string_view run, std::size_t maxDigits) {
  // Empty and over-long runs fail, so "12345" is no year. Four digits at most keeps the sum far
  // from int overflow.
  if (run.empty() || run.size() > maxDigits) return std::nullopt;
  int v = 0;
  for (char c : run) v = v * 10 + (c - '0');
  return v;
}

constexpr std::array<std::string_view, 12> kMonths = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                      "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Where the month's word starts in `upper` and where its letters end, when it stands as a word
// of its own: three letters or more of the month's name, nothing else.
std::optional<std::pair<std::size_t, std::size_t>> findMonth(const std::string& upper, std::string_view name) {
  // Searches for the first three letters, then checks the whole run of letters. "Mar" and "March"
  // match MARCH, while "Mars" and "Marching" do not. "Summary" fails too, because a letter stands
  // before its "MAR".
  const std::string_view abbrev = name.substr(0, 3);
  // Going on from at + 1 after a rejected hit lets a later word still match.
  for (std::size_t at = upper.find(abbrev); at != std::string::npos; at = upper.find(abbrev, at + 1)) {
    if (at > 0 && isLetter(upper[at - 1])) continue;
    std::size_t end = at;
    while (end < upper.size() && isLetter(upper[end])) ++end;
    const std::string_view word(upper.data() + at, end - at);
    if (word.size() <= name.size() && name.substr(0, word.size()) == word) return std::make_pair(at, end);
  }
  return std::nullopt;
}

// Follows the Gregorian leap rule: 2000 is a leap year and 1900 is not. month must be 1 to 12,
// which parseMailDate always passes.
int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string sizeText(std::int64_t bytes, std::string_view thousands) {
  // A size of zero or less shows "?", and anything under 1024 bytes shows as 1 KB rather than 0.
  if (bytes <= 0) return padFront("?", 9);
  if (bytes < 1024) return padFront("1 KB", 9);
  // Kilobytes are rounded down: 1536000 bytes gives 1500, which becomes "1.500 KB" with "." as
  // thousands and is padded to 9 characters.
  const std::string digits = std::to_string(bytes / 1024);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits after it, never at
    // the front.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += thousands;
    grouped += digits[i];
  }
  return padFront(grouped + " KB", 9);
}

// Right-aligns to three places. Longer numbers widen the column instead of being cut.
std::string numberText(long number) { return padFront(std::to_string(number), 3); }

std::optional<LocalTime> parseMailDate(std::string_view value) {
  // Positions found in the upper-cased copy are also used on value, which relies on upper-casing
  // keeping every byte in place.
  const std::string upper = toUpperAnsi(value);
  std::optional<std::pair<std::size_t, std::size_t>> month;
  int monthNumber = 0;
  // Months are tried in calendar order, and the first one found anywhere in the text wins.
  // monthNumber is set on every pass, so when the loop stops it holds the number of the month
  // found.
  for (std::size_t m = 0; m < kMonths.size() && !month; ++m) {
    month = findMonth(upper, kMonths[m]);
    monthNumber = static_cast<int>(m) + 1;
  }
  if (!month) return std::nullopt;

  // The year is the run of digits right after the month word and its blanks.
  std::size_t p = month->second;
  while (p < value.size() && value[p] == ' ') ++p;
  std::size_t yearEnd = p;
  while (yearEnd < value.size() && isDigit(value[yearEnd])) ++yearEnd;
  auto year = digitsValue(value.substr(p, yearEnd - p), 4);

  // The day is the last digit run before the month word, skipping any non-digits in between. Both
  // "5 Mar" and "05-Mar" give 5, while a month at the very start leaves no day and the parse
  // fails.
  std::size_t dayEnd = month->first;
  while (dayEnd > 0 && !isDigit(value[dayEnd - 1])) --dayEnd;
  std::size_t dayStart = dayEnd;
  while (dayStart > 0 && isDigit(value[dayStart - 1])) --dayStart;
  auto day = digitsValue(value.substr(dayStart, dayEnd - dayStart), 2);

  // Hours come before the first colon in the text and minutes after it. Seconds count only when a
  // second colon follows the minutes directly, and are 0 otherwise.
  const std::size_t colon = value.find(':');
  if (!year || !day || colon == std::string_view::npos) return std::nullopt;
  std::size_t hourStart = colon;
  while (hourStart > 0 && isDigit(value[hourStart - 1])) --hourStart;
  auto hour = digitsValue(value.substr(hourStart, colon - hourStart), 2);
  std::size_t minuteEnd = colon + 1;
  while (minuteEnd < value.size() && isDigit(value[minuteEnd])) ++minuteEnd;
  auto minute = digitsValue(value.substr(colon + 1, minuteEnd - colon - 1), 2);
  std::optional<int> second = 0;
  if (minuteEnd < value.size() && value[minuteEnd] == ':') {
    std::size_t secondEnd = minuteEnd + 1;
    while (secondEnd < value.size() && isDigit(value[secondEnd])) ++secondEnd;
    second = digitsValue(value.substr(minuteEnd + 1, secondEnd - minuteEnd - 1), 2);
  }
  if (!hour || !minute || !second) return std::nullopt;

  const std::size_t yearDigits = yearEnd - p;
  int y = *year;
  // A two-digit year below 80 lands in the 2000s and the rest in the 1900s, so 79 gives 2079 and
  // 80 gives 1980. One digit adds 2000, and a three-digit year then fails the 1601 check.
  if (yearDigits == 2) y += y < 80 ? 2000 : 1900;
  else if (yearDigits == 1) y += 2000;

  LocalTime t{y, monthNumber, *day, *hour, *minute, *second};
  // Rejects impossible values: day 31 in April, 29 February outside leap years, hour 24, and
  // minute or second 60.
  if (t.year < 1601 || t.day < 1 || t.day > daysIn(t.month, t.year) || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  return t;
}

std::string proposedSaveName(std::string_view subject, std::string_view from) {
  std::string raw = std::string(subject) + " - " + std::string(from);
  std::string out;
  for (char c : raw) {
    // Control characters and the characters Windows forbids in file names become blanks. Blank
    // runs and leading blanks collapse as they are written, so "Re: a/b" becomes "Re a b".
    const bool bad = static_cast<unsigned char>(c) < 32 || std::string_view("\"\\/:*?<>|").find(c) != std::string_view::npos;
    const char put = bad ? ' ' : c;
    if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += put;
  }
  // trim takes off the one trailing blank the loop may leave behind.
  out = trim(out);
  // Room for the folder and ".msg" within the path length Windows allows.
  if (out.size() > 180) out = trim(out.substr(0, 180));
  return out;
}

std::string rtfEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // RTF's three control characters get a backslash. Bytes of 128 and up become \'hh, so 0xE4
    // gives \'e4. Other control bytes, tabs and line breaks included, become blanks.
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (u >= 128) {
      out += "\\'";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else if (u < 32) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string headerRtf(std::string_view header) {
  // The fixed prologue declares ANSI text, a single font and \fs20, which is 10 points since RTF
  // sizes count half-points.
  std::string rtf = "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fnil MS Sans Serif;}}\\pard\\plain\\f0\\fs20\r\n";
  // Lines without a colon are dropped. Each kept line shows its name and colon in bold and its
  // trimmed value in plain text.
  for (std::string line : split(header, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    rtf += "\\b-1 " + rtfEscaped(line.substr(0, colon + 1)) + "\\b0  " + rtfEscaped(trim(line.substr(colon + 1))) + "\\par \r\n";
  }
  return rtf + "}";
}

TopAnswer splitTopAnswer(std::string_view raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Bare LF line ends become CR LF first, so everything after searches for CR LF only. An LF
    // that already follows a CR is left alone.
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) text += '\r';
    text += raw[i];
  }
  TopAnswer a;
  std::size_t bodyStart = 0;
  // An answer that opens with an empty line has no header. One without any empty line is all
  // header, with an empty body.
  if (text.compare(0, 2, "\r\n") == 0) {
    bodyStart = 2;
  } else if (auto end = text.find("\r\n\r\n"); end != std::string::npos) {
    // The header keeps the CR LF of its last line, and the blank line belongs to neither part.
    a.header = mail::prepareHeaderText(text.substr(0, end + 2));
    bodyStart = end + 4;
  } else {
    a.header = mail::prepareHeaderText(text.ends_with("\r\n") ? text : text + "\r\n");
    bodyStart = text.size();
  }
  a.body = text.substr(bodyStart);
  while (a.body.size() >= 2 && a.body.compare(a.body.size() - 2, 2, "\r\n") == 0) a.body.resize(a.body.size() - 2);
  if (!a.body.empty()) {
    a.lines = 1;
    for (std::size_t at = a.body.find("\r\n"); at != std::string::npos; at = a.body.find("\r\n", at + 2)) ++a.lines;
  }
  return a;
}

std::string readableFirstLines(std::string_view header, std::string_view body) {
  const std::string type = toLowerAnsi(mail::headerValue(header, "Content-Type"));
  const std::string encoding = toLowerAnsi(trim(mail::headerValue(header, "Content-Transfer-Encoding")));
  // A non-text Content-Type returns the body untouched, while a missing one is treated as text.
  if (!type.empty() && type.rfind("text/", 0) != 0) return std::string(body);
  // Only quoted-printable is decoded. Any other encoding passes through as received.
  std::string text = encoding == "quoted-printable" ? mail::decodeQuotedPrintable(body) : std::string(body);
  // The charset is tested by substring, so "utf-8" anywhere in the lower-cased Content-Type
  // converts the text to ANSI.
  if (type.find("utf-8") != std::string::npos) text = mail::utf8TextToAnsi(text);
  return text;
}

// The & makes the first digit the menu entry's access key, so 20 gives "&20 Zeilen" with 2 as the
// key.
std::string lineEntryCaption(int lines) { return "&" + std::to_string(lines) + " Zeilen"; }

std::optional<int> lineCountOf(std::string_view typed) {
  const std::string t = trim(typed);
  // Only one to three digits pass after trimming, so std::stoi never meets a sign, a blank or text
  // it could overflow on. "0" then fails the range check.
  if (t.empty() || t.size() > 3) return std::nullopt;
  for (char c : t)
    if (!isDigit(c)) return std::nullopt;
  const int n = std::stoi(t);
  if (n < 1 || n > 999) return std::nullopt;
  return n;
}

}  // namespace ql::receive::mailbox
