#pragma once
// How the driver treats the message or one of its parts: its handling class, content kind and
// whether a framed notice goes in front of its text.
#include <string>
#include <string_view>

#include "maildriver/content_info.h"

namespace ql::mail {

enum HandlingClass : int { kClassOther = 0, kClassText = 1, kClassTextWithNotice = 2, kClassEmbeddedMail = 3, kClassMultipart = 4 };

// Content kinds as the mail file stores them; -1 is no text.
enum ContentKind : int {
  kKindNone = -1,
  kKindPlain = 0,
  kKindQuotedPrintable = 1,
  kKind8Bit = 2,
  kKindRichText = 3,
  kKindHtml = 4,
  kKindEnriched = 5,
};

struct Classification {
  int handlingClass = kClassOther;
  int kind = kKindNone;
  bool notice = false;
};

Classification classify(const ContentInfo& info);

// The framed notice put in front of a part's text (type, parameters, description).
std::string framedNotice(const ContentInfo& info);

// Charset of the first parameter only ("charset=" ignoring case, one pair of quotes removed).
std::string charsetOf(std::string_view parameters);

}  // namespace ql::mail
