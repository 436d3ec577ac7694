/*
 * Converts one HTML file on disk into an RTF file. convertHtmlFileToRtf reads the HTML, hands it
 * to HtmlToRtf together with a picture loader, passes the result through trimmedLines and writes
 * it; a failed read, conversion or write removes the output file. The loader maps each IMG SRC
 * through pictureFileOf to a plain file name inside the HTML file's own folder. It then reads that
 * file only if it exists and is within the size limit; a picture that fails is left out without
 * failing the conversion.
 */
#include "htmlview/convert/convert_files.h"

#include "base/files.h"
#include "htmlview/convert/html_to_rtf.h"

namespace ql::htmlview {
namespace {

// Pictures beyond this are not read: no mail picture is that large.
constexpr std::uint64_t kMaxPictureFile = 20 * 1024 * 1024;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool blankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::optional<std::string> pictureFileOf(std::string_view src, const std::string& folder) {
  while (!src.empty() && blankOrControl(src.front())) src.remove_prefix(1);
  while (!src.empty() && blankOrControl(src.back())) src.remove_suffix(1);
  // The prefix is dropped only when a name follows it, so a bare "cid:" stays and is later refused
  // for its colon.
  if (src.size() > 4 && (src.substr(0, 4) == "cid:" || src.substr(0, 4) == "CID:"))
    src.remove_prefix(4);
  std::string name;
  for (std::size_t i = 0; i < src.size(); ++i) {
    // A percent sign followed by two hex digits becomes one byte: "%41" gives "A", while "%4" or
    // "%zz" stay as written. Decoding comes before the character check below, so "%2F" yields a
    // slash that is then refused.
    if (src[i] == '%' && i + 2 < src.size() && hexValue(src[i + 1]) >= 0 && hexValue(src[i + 2]) >= 0) {
      name += static_cast<char>(hexValue(src[i + 1]) * 16 + hexValue(src[i + 2]));
      i += 2;
    } else {
      name += src[i];
    }
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < ' ' || c == '*' ||
        c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return std::nullopt;
  return folder + name;
}

std::string trimmedLines(std::string_view rtf) {
  std::string out;
  out.reserve(rtf.size() + 64);
  while (!rtf.empty()) {
    std::size_t end = rtf.find_first_of("\r\n");
    std::string_view line = rtf.substr(0, end);
    while (!line.empty() && blankOrControl(line.front())) line.remove_prefix(1);
    while (!line.empty() && blankOrControl(line.back())) line.remove_suffix(1);
    out += line;
    out += "\r\n";
    if (end == std::string_view::npos) break;
    // CR LF counts as one break, and a lone CR or LF as one each: "a\r\n\r\nb" gives "a", "" and
    // "b". The last line gets CR LF even without one, and empty input stays empty.
    if (rtf[end] == '\r' && end + 1 < rtf.size() && rtf[end + 1] == '\n') ++end;
    rtf.remove_prefix(end + 1);
  }
  return out;
}

bool convertHtmlFileToRtf(const std::string& htmlPath, const std::string& rtfPath) {
  FileReadResult html = readWholeFile(htmlPath);
  if (!html.ok) {
    removeFile(rtfPath);
    return false;
  }
  std::size_t slash = htmlPath.find_last_of("/\\");
  // The folder keeps its trailing separator, so "mail\msg.htm" gives "mail\" and a bare "msg.htm"
  // gives the current folder.
  std::string folder = slash == std::string::npos ? std::string() : htmlPath.substr(0, slash + 1);
  HtmlToRtf converter([&folder](std::string_view src) -> std::optional<std::string> {
    std::optional<std::string> path = pictureFileOf(src, folder);
    if (!path || !fileExists(*path)) return std::nullopt;
    std::string error;
    std::optional<std::uint64_t> size = fileSize(*path, error);
    if (!size || *size > kMaxPictureFile) return std::nullopt;
    FileReadResult bytes = readWholeFile(*path);
    if (!bytes.ok) return std::nullopt;
    return std::move(bytes.bytes);
  });
  std::string rtf;
  try {
    rtf = trimmedLines(converter.convertToString(html.bytes));
  } catch (...) {
    removeFile(rtfPath);
    return false;
  }
  if (!writeWholeFile(rtfPath, rtf).empty()) {
    removeFile(rtfPath);
    return false;
  }
  return true;
}

}  // namespace ql::htmlview
