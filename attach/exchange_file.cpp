/*
 * Splits the exchange file's bytes into its three fields, reads the info text's attachment lines
 * into an AttachmentList, and builds the text written back on OK. Both directions go through the
 * local linesOf, which returns views into the caller's text, so those views live only as long as
 * that text. On OK every empty line and every line starting with "Attach", "DelAttachFile" or
 * "ZipFile" is dropped, and replaced by lines rebuilt from the current list. Archive names must
 * pass a short-name check, else kDefaultArchiveName is written.
 */
#include "attach/exchange_file.h"

#include <vector>

#include "base/params.h"
#include "base/text.h"
#include "maildriver/mailfile/info_block.h"

namespace ql::attach {
namespace {

// The lines of an info text; a line end is CR LF, a lone LF is taken as one too.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  // A text that ends in a line end gives no empty last line, because the loop stops once from
  // reaches the end.
  while (from < text.size()) {
    auto end = text.find('\n', from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return lines;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The value of a line "<key>=<value>", or nothing when the line is of another key.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key) {
  // The key must be followed directly by '=': "Attach32=x" does not match key "Attach", as the
  // character after it is '3'.
  if (!startsWith(line, key) || line.size() <= key.size() || line[key.size()] != '=') return std::nullopt;
  return line.substr(key.size() + 1);
}

std::vector<std::string> trimmedFields(std::string_view value) {
  auto fields = split(trim(value), '\t');
  for (auto& f : fields) f = trim(f);
  return fields;
}

std::string field(const std::vector<std::string>& f, std::size_t i) { return i < f.size() ? f[i] : std::string(); }

}  // namespace

std::optional<ExchangeIn> parseExchangeFile(std::string_view bytes) {
  auto first = bytes.find('\0');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = bytes.find('\0', first + 1);
  // Only an empty ProgDir is refused; an empty UserDir (two NULs in a row) is accepted.
  if (second == std::string_view::npos || first == 0) return std::nullopt;
  ExchangeIn in;
  in.progDir = withBackslash(std::string(bytes.substr(0, first)));
  in.userDir = withBackslash(std::string(bytes.substr(first + 1, second - first - 1)));
  std::string_view info = bytes.substr(second + 1);
  // the info text may be closed by a NUL of its own
  if (auto end = info.find('\0'); end != std::string_view::npos) info = info.substr(0, end);
  in.info = info;
  return in;
}

InfoAttachments attachmentsOfInfo(std::string_view info, const std::function<FileFacts(const std::string&)>& facts) {
  InfoAttachments out;
  const auto lines = linesOf(info);
  // When any "Attach32" line exists, the plain "Attach" lines are not read at all.
  bool has32 = false;
  for (auto line : lines)
    if (valueOf(line, "Attach32")) has32 = true;
  for (auto line : lines) {
    if (auto zip = valueOf(line, "ZipFile")) {
      out.zipName = field(trimmedFields(*zip), 0);
      continue;
    }
    auto value = valueOf(line, has32 ? "Attach32" : "Attach");
    if (!value || trim(*value).empty()) continue;
    auto f = trimmedFields(*value);
    Attachment a;
    if (has32) {
      a.path = field(f, 0);
      a.requestedName = field(f, 1);
      a.remark = field(f, 2);
      a.embeddedMail = field(f, 3) == "1";
      a.contentId = field(f, 4);
    } else {
      // The third field (the full path) wins over the first (the short path); a line with only two
      // fields uses the first.
      a.path = field(f, 2).empty() ? field(f, 0) : field(f, 2);
      a.remark = field(f, 1);
      a.requestedName = field(f, 3);
    }
    if (a.path.empty()) continue;
    // A requested name equal to the path adds nothing, so it is cleared and not written back.
    if (equalsNoCase(a.requestedName, a.path)) a.requestedName.clear();
    const FileFacts ff = facts(a.path);
    a.exists = ff.exists;
    a.size = ff.exists ? ff.size : 0;
    // Only reaching the cap ends the reading; duplicate paths are skipped and reading goes on.
    if (out.list.add(std::move(a)) == AttachmentList::Added::Full) break;
  }
  return out;
}

std::string infoTextOnOk(std::string_view info, const std::vector<Attachment>& list, const ShortPathOf& shortPathOf,
                         const std::optional<std::string>& archiveName) {
  std::string out;
  for (auto line : linesOf(info)) {
    // The "Attach" prefix also drops "AttachEx" and "Attach32" lines, so old attachment lines
    // never stay beside the new ones.
    if (line.empty() || startsWith(line, "DelAttachFile") || startsWith(line, "Attach") || startsWith(line, "ZipFile"))
      continue;
    out += line;
    out += "\r\n";
  }
  bool needsFullLines = false;
  for (const auto& a : list)
    if (!a.contentId.empty() || a.embeddedMail) needsFullLines = true;
  for (const auto& a : list) {
    const std::string shortPath = shortPathOf(a.path);
    if (needsFullLines) {
      mail::InfoBlock lines;
      lines.addAttachment({.fileName = a.path,
                           .shortName = shortPath,
                           .requestedName = a.requestedName,
                           .description = a.remark,
                           .contentId = a.contentId,
                           .embeddedMail = a.embeddedMail});
      out += lines.text();
      continue;
    }
    out += "Attach=";
    out += mail::fieldText(shortPath);
    out += '\t';
    out += mail::fieldText(a.remark);
    out += '\t';
    out += mail::fieldText(a.path);
    if (!a.requestedName.empty()) {
      out += '\t';
      out += mail::fieldText(a.requestedName);
    }
    out += "\r\n";
  }
  if (!list.empty() && archiveName) {
    out += "ZipFile=";
    out += archiveNameToWrite(*archiveName);
    out += "\r\n";
  }
  return out;
}

std::string exchangeFileOnOk(std::string_view info, const std::vector<Attachment>& list,
                             const ShortPathOf& shortPathOf, const std::optional<std::string>& archiveName) {
  std::string out = std::to_string(list.size());
  // The NULs are appended as single characters; a "\0" string literal would add nothing.
  out += '\0';
  out += infoTextOnOk(info, list, shortPathOf, archiveName);
  out += '\0';
  return out;
}

bool isValidArchiveName(std::string_view name) {
  static constexpr std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_^$~!#%&-{}()@'`";
  auto dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  // Example: "report.zip" has base "report" and extension "zip"; "a.b.c" gets extension "b.c",
  // whose '.' is not allowed; ".zip" fails on its empty base.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (std::string_view part : {base, ext})
    for (char c : toUpperAnsi(part))
      if (allowed.find(c) == std::string_view::npos) return false;
  return true;
}

std::string archiveNameToWrite(std::string_view typed) {
  std::string name(typed);
  // "mail" becomes "mail.zip"; "mail." keeps its dot and has an empty extension, which passes,
  // then everything is lowered.
  if (name.find('.') == std::string::npos) name += ".zip";
  if (!isValidArchiveName(name)) return std::string(kDefaultArchiveName);
  return toLowerAnsi(name);
}

}  // namespace ql::attach
