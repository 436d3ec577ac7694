/*
 * Maps a part's type, subtype and transfer encoding to the driver's handling class, stored content
 * kind and notice flag. It also builds the framed notice and reads the charset from the first
 * parameter. Type and subtype compare without regard to case. Any combination not listed falls
 * back to the default Classification, which is class other with no text kind.
 */
#include "maildriver/part_classes.h"

#include "base/text.h"
#include "maildriver/driver_texts.h"

namespace ql::mail {
namespace {

int kindFromEncoding(std::string_view transferEncoding) {
  // The comparison is case-sensitive, so "8BIT" or "Quoted-Printable" give the plain kind.
  if (transferEncoding == "8bit") return kKind8Bit;
  if (transferEncoding == "quoted-printable") return kKindQuotedPrintable;
  return kKindPlain;
}

constexpr std::size_t kNoticeWidth = 76;

}  // namespace

Classification classify(const ContentInfo& info) {
  const std::string type = ql::toLowerAnsi(info.type);
  const std::string subtype = ql::toLowerAnsi(info.subtype);
  const int fromEncoding = kindFromEncoding(info.transferEncoding);
  // No type and no subtype is taken as plain text, while a subtype without a type is classed as
  // other.
  if (type.empty()) return subtype.empty() ? Classification{kClassText, fromEncoding, false} : Classification{};
  if (type == "text") {
    if (subtype == "rtf" || subtype == "richtext") return {kClassText, kKindRichText, false};
    if (subtype == "html") return {kClassText, kKindHtml, false};
    if (subtype == "enriched") return {kClassText, kKindEnriched, false};
    if (subtype.empty() || subtype == "plain" || subtype == "ascii") return {kClassText, fromEncoding, false};
    // Stays class text but carries the notice flag.
    if (subtype == "rfc822-headers") return {kClassText, fromEncoding, true};
    return {};
  }
  if (type == "message") {
    if (subtype == "rfc822") return {kClassEmbeddedMail, kKindNone, false};
    if (subtype == "partial") return {};
    // Other message subtypes, such as message/delivery-status, are shown as text behind the framed
    // notice.
    return {kClassTextWithNotice, fromEncoding, true};
  }
  if (type == "application") {
    // Matches when "format=text" appears anywhere in the lowered parameters, as in "Format=Text;
    // x=y".
    if (subtype == "pgp" && (info.parameters.empty() || ql::toLowerAnsi(info.parameters).find("format=text") != std::string::npos))
      return {kClassText, fromEncoding, false};
    return {};
  }
  if (type == "multipart") return {kClassMultipart, kKindPlain, false};
  return {};
}

std::string framedNotice(const ContentInfo& info) {
  std::string lines = driverText(kTxtNoticeType) + " " + info.type;
  if (!info.subtype.empty()) lines += "/" + info.subtype;
  lines += "\r\n";
  if (!info.parameters.empty()) lines += driverText(kTxtNoticeHint) + " " + info.parameters + "\r\n";
  if (!info.description.empty()) lines += driverText(kTxtNoticeDescription) + " " + info.description + "\r\n";

  std::string top = std::string(10, '~') + " " + driverText(kTxtNoticeTitle) + " ";
  // A title that already fills 76 characters leaves the top line longer, with no tildes added.
  if (top.size() < kNoticeWidth) top.append(kNoticeWidth - top.size(), '~');
  return top + "\r\n" + lines + std::string(kNoticeWidth, '~') + "\r\n\r\n";
}

std::string charsetOf(std::string_view parameters) {
  std::string first(parameters.substr(0, parameterSeparator(parameters)));
  auto at = ql::toLowerAnsi(first).find("charset=");
  if (at == std::string::npos) return {};
  // Eight is the length of "charset="; for example, Charset="UTF-8" gives UTF-8.
  std::string charset = first.substr(at + 8);
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
  return charset;
}

}  // namespace ql::mail
