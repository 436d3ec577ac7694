/*
 * Builds file names for mail attachments and embedded mails and keeps them unique within one
 * directory. partFileName and embeddedMailName take a base and extension from header values: the
 * name parameter, the subtype table, a type label, the description, or the sender and subject.
 * Both pass the result through cleanFileName, which removes characters Windows rejects, defuses
 * device names and shortens overlong parts. UniqueNames then numbers a name as base-N.ext until
 * neither an earlier take nor the exists callback claims it. Through withinPathLimit it also cuts
 * the name so directory and name fit the path limit. Its set of handed-out names and its per-name
 * counters are its only state.
 */
#include "maildriver/attachment_names.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "maildriver/driver_texts.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/sender_name.h"

namespace ql::mail {
namespace {

// Limit on base, dot and extension together. cleanFileName cuts the base no further than
// kMinBaseToCut and the dotted extension no further than kMinExtensionToCut.
constexpr std::size_t kMaxNameLength = 230;
constexpr std::size_t kMinBaseToCut = 50;
constexpr std::size_t kMinExtensionToCut = 10;  // with its dot
// Longest full path Windows opens with the plain calls (MAX_PATH less the terminating 0).
constexpr std::size_t kMaxPathLength = 259;

bool isForbidden(char c) {
  auto b = static_cast<unsigned char>(c);
  // Rejects bytes below 32, Windows' reserved path characters and the comma. The byte is compared
  // unsigned, so code page 1252 letters above 127 pass.
  return b < 32 || std::string_view("\"\\/:*?<>|,").find(c) != std::string_view::npos;
}

struct TableRow {
  std::string_view subtype;
  std::string_view extension;
};

constexpr std::array<TableRow, 9> kApplication = {{{"msword", "doc"}, {"octet-stream", "bin"}, {"pdf", "pdf"},
    {"rtf", "rtf"}, {"zip", "zip"}, {"postscript", "ps"}, {"x-zip-compressed", "zip"}, {"mac-binhex40", "hqx"},
    {"wordperfect5.1", "wp5"}}};
constexpr std::array<TableRow, 6> kAudio = {{{"basic", "au"}, {"midi", "mid"}, {"x-wav", "wav"}, {"x-aiff", "aif"},
    {"x-pn-realaudio", "ram"}, {"x-realaudio", "ra"}}};
constexpr std::array<TableRow, 5> kImage = {{{"bmp", "bmp"}, {"gif", "gif"}, {"png", "png"}, {"jpeg", "jpg"},
    {"tiff", "tif"}}};
constexpr std::array<TableRow, 3> kVideo = {{{"mpeg", "mpg"}, {"quicktime", "mov"}, {"x-msvideo", "avi"}}};
constexpr std::array<TableRow, 6> kText = {{{"css", "css"}, {"xml", "xml"}, {"html", "htm"}, {"plain", "txt"},
    {"rtf", "rtf"}, {"richtext", "rtf"}}};

template <std::size_t N>
std::string lookUp(const std::array<TableRow, N>& rows, std::string_view subtype) {
  // Subtypes are compared exactly, so callers lower-case them first. An unknown subtype gives an
  // empty extension.
  for (const auto& r : rows)
    if (r.subtype == subtype) return std::string(r.extension);
  return {};
}

std::string joinName(std::string_view base, std::string_view extension) {
  std::string name(base);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

// Windows opens a device, not a file, for these names whatever the extension: "CON.txt",
// "nul.tar.gz" and "COM1 .doc" all name a device.
bool isDeviceName(std::string_view base) {
  std::string_view first = base.substr(0, base.find('.'));
  while (!first.empty() && (first.back() == ' ' || first.back() == '.')) first.remove_suffix(1);
  const std::string lower = ql::toLowerAnsi(first);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  // Only com and lpt take a port number, and only as the fourth and last character, so "com10" is
  // an ordinary name.
  if (lower.size() != 4 || !(lower.starts_with("com") || lower.starts_with("lpt"))) return false;
  // Windows counts the superscript digits of code page 1252 as port numbers too.
  const char n = lower[3];
  return (n >= '1' && n <= '9') || n == '\xb9' || n == '\xb2' || n == '\xb3';
}

// Windows drops trailing blanks and dots from a name: cut them, so that the name we record is
// the real one.
void dropTrailingBlanksAndDots(std::string& text, std::size_t keep) {
  while (text.size() > keep && (text.back() == ' ' || text.back() == '.')) text.pop_back();
}

// `base` & `suffix` & `dottedExtension`, cut so that `dir` & the name stays within the path
// limit: the base first (down to one character), the extension too when it alone is too long.
std::string withinPathLimit(const std::string& dir, std::string base, const std::string& suffix,
                            std::string dottedExtension) {
  // Room left for the name. A directory at or beyond the limit leaves none, and the cuts below
  // then keep their minimums.
  const std::size_t room = dir.size() < kMaxPathLength ? kMaxPathLength - dir.size() : 0;
  // The 1 saves a character for the base. Example: room 9 with suffix "-12" and ".verylong" needs
  // 13, so the extension keeps 9 - 1 - 3 = 5 characters, ".very", and the base gets the 1 left
  // over.
  if (!dottedExtension.empty() && 1 + suffix.size() + dottedExtension.size() > room) {
    const std::size_t keep = room > 1 + suffix.size() ? room - 1 - suffix.size() : 0;
    dottedExtension.resize(std::max<std::size_t>(keep, 2));  // the dot and one character at least
    dropTrailingBlanksAndDots(dottedExtension, 0);
  }
  const std::size_t fixed = suffix.size() + dottedExtension.size();
  const std::size_t baseRoom = fixed < room ? room - fixed : 0;
  if (base.size() > baseRoom) {
    // Example: a 240-character directory leaves room 19, so with "-3" and ".pdf" the base is cut
    // to 13 characters. The base never drops below one character, and the trim keeps that one.
    base.resize(std::max<std::size_t>(baseRoom, 1));
    dropTrailingBlanksAndDots(base, 1);
  }
  return base + suffix + dottedExtension;
}

}  // namespace

std::string parameterValue(std::string_view value, std::string_view parameter) {
  std::string lower = ql::toLowerAnsi(value);
  // Both sides are lower-cased, so the match ignores case. It is a plain substring search, so
  // "name=" also matches inside "filename=".
  auto at = lower.find(ql::toLowerAnsi(parameter));
  if (at == std::string::npos) return {};
  std::string rest = ql::trim(value.substr(at + parameter.size()));
  // A quoted value runs to the next double quote, or to the end if none closes it. An unquoted
  // value ends at parameterSeparator and is trimmed.
  if (!rest.empty() && rest.front() == '"') {
    auto close = rest.find('"', 1);
    return rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return ql::trim(std::string_view(rest).substr(0, parameterSeparator(rest)));
}

SplitName splitFileName(std::string_view text) {
  std::string_view name;
  auto backslash = text.rfind('\\');
  if (backslash != std::string_view::npos) {
    name = text.substr(backslash + 1);
  } else if (text.find(':') != std::string_view::npos) {
    return {};
  } else {
    name = text;
  }
  SplitName split;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    split.base.assign(name);
  } else {
    split.base.assign(name.substr(0, dot));
    split.extension.assign(name.substr(dot + 1));
    // A name ending in a dot, such as "report.", gets an empty extension with hasExtension false.
    split.hasExtension = !split.extension.empty();
  }
  return split;
}

std::string cleanFileName(std::string_view name) {
  SplitName split = splitFileName(name);
  std::string base;
  // Forbidden characters become blanks in the base but are dropped from the extension, so
  // "a*b.p?df" gives "a b.pdf".
  for (char c : split.base) base += isForbidden(c) ? ' ' : c;
  base = ql::trim(base);
  std::string extension;
  for (char c : split.extension)
    if (!isForbidden(c)) extension += c;
  extension = ql::trim(extension);
  // An extension that was given but lost all its characters becomes "ext", so the name still
  // carries one.
  if (split.hasExtension && extension.empty()) extension = "ext";
  // A name of dots alone ("." or "..") names the folder or its parent, not a file.
  if (base.empty() || (extension.empty() && base.find_first_not_of(". ") == std::string::npos)) base = "File";
  // The underscore goes before the base's first dot, so "nul.tar" (from "nul.tar.gz") becomes
  // "nul_.tar".
  if (isDeviceName(base)) base.insert(base.find('.') == std::string::npos ? base.size() : base.find('.'), "_");
  auto dotted = [&] { return extension.empty() ? 0 : extension.size() + 1; };
  // Each part loses one character per round while above its floor. The floors add up to 60, below
  // 230, so the loop ends. Example: a 300-character base with "txt" is cut to 226, giving 230.
  while (base.size() + dotted() > kMaxNameLength) {
    if (base.size() > kMinBaseToCut) base.pop_back();
    if (dotted() > kMinExtensionToCut) extension.pop_back();
  }
  // Cutting can leave dots and blanks alone, which name no file either.
  std::string result = joinName(base, extension);
  if (result.find_first_not_of(". ") == std::string::npos) result = "File";
  return result;
}

std::string typeLabel(std::string_view type) {
  std::string t = ql::toLowerAnsi(type);
  // Types compare case-insensitively. Any other top-level type gets no label, so partFileName
  // falls back on the description or "File".
  if (t == "application") return driverText(kTxtLabelDocument);
  if (t == "audio") return driverText(kTxtLabelSound);
  if (t == "image") return driverText(kTxtLabelImage);
  if (t == "video") return driverText(kTxtLabelVideo);
  if (t == "text") return driverText(kTxtLabelText);
  return {};
}

std::string subtypeExtension(std::string_view type, std::string_view subtype) {
  std::string t = ql::toLowerAnsi(type);
  std::string s = ql::toLowerAnsi(subtype);
  if (t == "application") return lookUp(kApplication, s);
  if (t == "audio") return lookUp(kAudio, s);
  if (t == "image") return lookUp(kImage, s);
  if (t == "video") return lookUp(kVideo, s);
  if (t == "text") return lookUp(kText, s);
  return {};
}

PartName partFileName(const ContentInfo& info) {
  // The disposition's name wins over the content type's. Both lookups also match "filename=".
  std::string asked = parameterValue(info.disposition, "name=");
  if (asked.empty()) asked = parameterValue(info.parameters, "name=");
  if (!asked.empty()) {
    SplitName split = splitFileName(asked);
    // A name without its own extension borrows one from the subtype table, which may give none.
    std::string extension = split.hasExtension ? split.extension : subtypeExtension(info.type, info.subtype);
    std::string base = split.base.empty() ? typeLabel(info.type) : split.base;
    return {cleanFileName(joinName(base, extension)), true};
  }
  std::string label = typeLabel(info.type);
  std::string extension = subtypeExtension(info.type, info.subtype);
  // An unnamed part gets "ext" when the subtype is unknown, so its file still has an extension.
  if (extension.empty()) extension = "ext";
  std::string base = !info.description.empty() ? info.description : !label.empty() ? label : "File";
  return {cleanFileName(joinName(base, extension)), false};
}

std::string embeddedMailName(std::string_view headerText) {
  std::string sender = parseSender(headerValue(headerText, "From")).name;
  std::string subject = headerValue(headerText, "Subject");
  // Example: sender "Ann" and subject "Hello" give "Ann - Hello.msg", and a lone sender or subject
  // stands by itself. With neither, the name is ".msg", which cleanFileName turns into "File.msg".
  std::string name = !sender.empty() && !subject.empty() ? sender + " - " + subject : sender + subject;
  name += ".msg";
  // Backslashes and colons are blanked first. Otherwise splitFileName would keep only the text
  // after a backslash, or reject a name with a colon.
  for (char& c : name)
    if (c == '\\' || c == ':') c = ' ';
  name = cleanFileName(name);
  std::string collapsed;
  collapsed.reserve(name.size());
  // Each forbidden character became a blank, so runs of blanks are merged into one.
  for (char c : name)
    if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
  return collapsed;
}

UniqueNames::UniqueNames(std::string dir, Exists exists) : dir_(std::move(dir)), exists_(std::move(exists)) {}

bool UniqueNames::isFree(const std::string& candidate) const {
  // dir_ is joined to the candidate as it stands, with no separator added.
  return handedOut_.count(candidate) == 0 && !exists_(dir_ + candidate);
}

UniqueName UniqueNames::take(const std::string& name) {
  auto dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string dottedExtension = dot == std::string::npos ? std::string() : name.substr(dot);
  // Every number below `next` was found taken by an earlier search for this name.
  long& next = nextNumber_[name];
  std::string candidate;
  // The first search for a name tries the plain name, cut to the path limit. The flag reports any
  // change, and the cut alone can cause one.
  if (next == 0) {
    candidate = withinPathLimit(dir_, base, "", dottedExtension);
    next = 1;
    if (isFree(candidate)) {
      handedOut_.insert(candidate);
      return {candidate, candidate != name};
    }
  }
  // Example: with "a.pdf" on disk, the first take gives "a-1.pdf" and leaves next at 2, so a
  // second take of "a.pdf" tries "a-2.pdf" at once. At 1000000 the candidate is returned even if
  // taken.
  for (;; ++next) {
    candidate = withinPathLimit(dir_, base, "-" + std::to_string(next), dottedExtension);
    if (isFree(candidate) || next >= 1000000) break;
  }
  ++next;
  handedOut_.insert(candidate);
  return {candidate, true};
}

void UniqueNames::release(const std::string& fileName) {
  handedOut_.erase(fileName);
  nextNumber_.clear();  // the name is free again: later searches must see it
}

UniqueName uniqueFileName(const std::string& dir, const std::string& name, const UniqueNames::Exists& exists) {
  // A fresh set on each call, so only exists and the path limit decide and no earlier names are
  // remembered.
  return UniqueNames(dir, exists).take(name);
}

}  // namespace ql::mail
