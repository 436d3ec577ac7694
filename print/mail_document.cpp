/*
 * Builds one mail's page document for printing. It picks the body to print: the main body, or the
 * last alternative part of a known kind. It keeps the header lines the profile asks for and adds a
 * "Date:" line when the header has none. It fills the headline and footer patterns, turns HTML
 * into styled paragraphs or the body into one plain paragraph, and appends the attachment list.
 * composeMail is the entry point; the other functions are its steps.
 */
#include "print/mail_document.h"

#include <algorithm>

#include "base/text.h"
#include "print/html_walk.h"
#include "print/prnt_texts.h"

namespace ql::print {

namespace {

std::string withoutTrailingBreaks(std::string text) {
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  return text;
}

// Maps the stored body-kind code to a body kind. Codes other than 3, 4 and 5 print as plain text.
BodyChoice::Kind kindOfBody(int bodyKind) {
  switch (bodyKind) {
    case 4: return BodyChoice::Html;
    case 3: return BodyChoice::RichText;
    case 5: return BodyChoice::Enriched;
    default: return BodyChoice::Plain;
  }
}

}  // namespace

BodyChoice chooseBody(const ql::mail::StoredMail& mail, const PrintProfile& p) {
  BodyChoice main{kindOfBody(mail.header.bodyKind), mail.body, false};
  // A mail without alternatives prints its main body; only an HTML body can be turned to text
  // here.
  if (mail.header.altKinds == 0) {
    main.asText = main.kind == BodyChoice::Html && p.alwaysAsText;
    return main;
  }
  // With alternatives and "always as text", the main body is printed as plain and the alternatives
  // are ignored.
  if (p.alwaysAsText) {
    main.kind = BodyChoice::Plain;
    return main;
  }
  BodyChoice last = main;
  // Later alternatives override earlier ones, so the last part whose subtype is richtext, html or
  // enriched wins. Other subtypes, such as "plain", are skipped. If none match, the main body
  // stays. A chosen alternative never has asText set.
  for (const auto& line : mail.altBodyLines) {
    std::string kind = toLowerAnsi(line.subtype);
    BodyChoice::Kind k;
    if (kind.starts_with("richtext")) k = BodyChoice::RichText;
    else if (kind.starts_with("html")) k = BodyChoice::Html;
    else if (kind.starts_with("enriched")) k = BodyChoice::Enriched;
    else continue;
    last = BodyChoice{k, mail.altBody(line), false};
  }
  return last;
}

std::string printableText(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\r' && c != '\n') c = ' ';
  return out;
}

std::string headerLines(std::string_view headerBlock, HeaderMode mode, const std::vector<std::string>& shortFields) {
  if (mode == HeaderMode::None) return {};
  std::string block(headerBlock);
  // Short mode keeps a line only when its text up to and including the first colon equals one of
  // shortFields exactly. For example, "Subject: Hi" matches "Subject:". Lines without a colon,
  // such as folded continuations, are dropped.
  if (mode == HeaderMode::Short) {
    std::string kept;
    std::size_t pos = 0;
    while (pos < block.size()) {
      std::size_t end = block.find("\r\n", pos);
      std::string line = block.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // When there is no final CR LF, the rest of the block is the last line and the loop ends.
      pos = end == std::string::npos ? block.size() : end + 2;
      std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string field = line.substr(0, colon + 1);
      for (const auto& f : shortFields)
        if (f == field) {
          kept += line + "\r\n";
          break;
        }
    }
    block = kept;
  }
  return withoutTrailingBreaks(block);
}

std::string withDateLine(std::string_view headerBlock, const std::string& now) {
  if (headerBlock.find("Date: ") != std::string_view::npos) return std::string(headerBlock);
  return withoutTrailingBreaks(std::string(headerBlock)) + "\r\nDate: " + now;
}

std::string attachmentListText(const std::vector<ql::mail::AttachmentLines>& attachments) {
  std::string list;
  for (const auto& a : attachments) {
    std::string fileName = trim(a.fileName), shortName = trim(a.shortName);
    std::string requested = trim(a.requestedName), description = trim(a.description);
    // The file name is preferred, with the short name as fallback. An entry with neither is left
    // out.
    std::string name = fileName.empty() ? shortName : fileName;
    if (name.empty()) continue;
    list += "\t" + name;
    // The requested name is shown only when it differs from the printed name. A description goes
    // on its own line, indented by two tabs.
    if (!requested.empty() && requested != name) list += " (" + printText(kOriginalName) + ": " + requested + ")";
    list += "\r\n";
    if (!description.empty()) list += "\t\t" + description + "\r\n";
  }
  if (list.empty()) return {};
  // When there are entries, two blank lines and a 40-dash rule go before the intro line.
  return "\r\n\r\n" + std::string(40, '-') + "\r\n" + printText(kAttachmentsIntro) + "\r\n" + list;
}

std::vector<Paragraph> htmlParagraphs(std::string_view html, const PrintProfile& p, int textWidth) {
  std::vector<Paragraph> out;
  for (const auto& h : walkHtml(html, p.font.size, textWidth)) {
    Paragraph para{printableText(h.text()), h.leftIndent, h.firstLineIndent, h.rule};
    para.align = h.align;
    for (const auto& r : h.runs) {
      // A size equal to the body font's is stored as 0, so fontOf keeps the body size for that
      // run.
      RunStyle st{r.bold, r.italic, r.underline, r.strikethrough, r.size == p.font.size ? 0 : r.size, r.offset, r.face};
      // PRE runs always use the fixed-pitch face, even over a table cell's own face.
      if (h.preformatted) st.face = kPreformattedFace;
      para.styled.push_back({printableText(r.text), std::move(st)});
    }
    out.push_back(std::move(para));
  }
  return out;
}

PageDocument composeMail(const ql::mail::StoredMail& mail, const PrintProfile& p, const ComposeContext& ctx) {
  PageDocument doc;
  std::string header = withDateLine(mail.headerBlock, ctx.now);

  FieldValues values;
  values.subject = headerFieldValue(header, "Subject:");
  // Bit 0 of the state flags marks a received mail. The name field shows the sender for a received
  // mail, and the recipient otherwise.
  bool received = (mail.header.stateFlags & 1) != 0;
  values.name = displayName(headerFieldValue(header, received ? "From:" : "To:"));
  values.printDate = ctx.printDate;
  if (p.headline)
    doc.headline = expandFields(p.headlineCaption.empty() ? defaultHeadline() : p.headlineCaption, values, FieldPlace::Headline);
  if (p.footer)
    doc.footer = expandFields(p.footerCaption.empty() ? defaultFooter() : p.footerCaption, values, FieldPlace::Footer);

  // An out-of-range header setting is clamped into the three header modes.
  auto mode = static_cast<HeaderMode>(std::clamp(p.header, 0, 2));
  if (mode != HeaderMode::None)
    doc.paragraphs.push_back(
        Paragraph{printableText(headerLines(header, mode, ctx.shortFields)) + "\r\n\r\n\r\n", kHeaderHangingIndent, -kHeaderHangingIndent});

  BodyChoice body = chooseBody(mail, p);
  if (body.kind == BodyChoice::Html && !body.asText) {
    int width = ctx.textWidth;
    // Without a given width, the width comes from the default page geometry with the profile's
    // margins, never below 0.
    if (width <= 0) {
      auto g = pageWithMargins(PageGeometry{}, p);
      width = std::max(0, g.width - g.left - g.right);
    }
    for (auto& para : htmlParagraphs(body.text, p, width)) doc.paragraphs.push_back(std::move(para));
  } else {
    std::optional<std::string> text;
    // When the conversion fails or no converter is set, the HTML source is printed. Rich text and
    // enriched bodies also take this branch and print as their raw text.
    if (body.asText && ctx.htmlToText) text = ctx.htmlToText(body.text);
    doc.paragraphs.push_back(Paragraph{printableText(text ? *text : body.text), 0, 0});
  }

  // The attachment list is added only when the profile shows it, the header marks attachments and
  // at least one entry has a name.
  if (p.showAttach && mail.header.hasAttachments != 0) {
    std::string list = attachmentListText(mail.attachments);
    if (!list.empty()) doc.paragraphs.push_back(Paragraph{list, 0, 0});
  }
  return doc;
}

ql::mail::StoredMail sampleMail() {
  ql::mail::StoredMail m;
  m.header.formatMark = 200;
  // Setting state bit 0 and a nonzero attachment flag makes the sample print the sender's name
  // and, when shown, its attachment list.
  m.header.stateFlags = 1;
  m.header.hasAttachments = -1;
  m.headerBlock =
      "Return-Path: <erika.mustermann@example.de>\r\n"
      "From: Erika Mustermann <erika.mustermann@example.de>\r\n"
      "To: Max Mustermann <max.mustermann@example.de>\r\n"
      "Subject: Einladung zum Sommerfest\r\n"
      "Date: Fri, 4 Jul 2003 10:15:00 +0200\r\n"
      "Message-ID: <20030704101500.4711@example.de>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
      "Content-Transfer-Encoding: 8bit\r\n";
  m.body =
      "Hallo Max,\r\n\r\n"
      "am Samstag feiern wir im Garten unser Sommerfest. Bring bitte gute Laune und, wenn du magst, "
      "einen Salat mit. Die Wegbeschreibung und ein paar Kl\xe4nge zur Einstimmung h\xe4nge ich an.\r\n\r\n"
      "Viele Gr\xfc\xdf" "e\r\nErika\r\n";
  m.attachments = {{"PICTURE.BMP", "", "", "", "", false}, {"SOUND.WAV", "", "", "", "", false}};
  return m;
}

}  // namespace ql::print
