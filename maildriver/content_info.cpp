/*
 * Reads the Content-Type, transfer encoding, description, disposition and Content-ID of a header
 * text into a ContentInfo, splitting the content type into type, subtype and parameters.
 */
#include "maildriver/content_info.h"

#include "base/text.h"
#include "maildriver/mime/header_text.h"
#include "maildriver/mime/text_decoding.h"

namespace ql::mail {

std::size_t parameterSeparator(std::string_view value) {
  // The separators are tried in turn, not by position: in "text/plain, x; y" the ";" wins.
  for (char sep : {';', ',', ' '}) {
    auto at = value.find(sep);
    if (at != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

ContentInfo readContentInfo(std::string_view headerText) {
  ContentInfo info;
  std::string contentType = headerValue(headerText, "Content-Type");
  auto sep = parameterSeparator(contentType);
  // For "text/plain; charset=x" the media is "text/plain" and the parameters are "charset=x".
  // Without a separator the whole value is the media type.
  std::string media = ql::trim(std::string_view(contentType).substr(0, sep));
  if (sep != std::string::npos) info.parameters = ql::trim(std::string_view(contentType).substr(sep + 1));
  auto slash = media.find('/');
  info.type = media.substr(0, slash);
  if (slash != std::string::npos) info.subtype = media.substr(slash + 1);
  // Lower case lets later comparisons of the encoding ignore case.
  info.transferEncoding = ql::toLowerAnsi(headerValue(headerText, "Content-Transfer-Encoding"));
  info.description = headerValue(headerText, "Content-Description");
  info.disposition = headerValue(headerText, "Content-Disposition");
  info.contentId = contentIdOf(headerValue(headerText, "Content-ID"));
  return info;
}

}  // namespace ql::mail
