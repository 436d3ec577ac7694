// The script file byte for byte, the recipients line and the neutralised header values.
#include <gtest/gtest.h>

#include "mapi/script_file.h"

namespace ql::mapi {
namespace {

struct RecipientsCase {
  const char* what;
  std::vector<Recipient> recipients;
  const char* line;
};

TEST(MapiScript, RecipientsLine) {
  const RecipientsCase cases[] = {
      {"none", {}, ""},
      {"name and address", {{"Anna Beispiel", "anna@example.org"}}, "Anna Beispiel <anna@example.org>"},
      {"address only", {{"", "bert@example.org"}}, "bert@example.org"},
      {"name only", {{"Carla", ""}}, "Carla"},
      {"two joined", {{"Anna", "a@x.de"}, {"", "b@x.de"}}, "Anna <a@x.de>, b@x.de"},
      {"an empty one leaves no stray comma", {{"Anna", "a@x.de"}, {"", ""}, {"", "b@x.de"}}, "Anna <a@x.de>, b@x.de"},
      {"umlauts pass as ANSI bytes", {{"J\xFCrgen M\xFCller", "j@x.de"}}, "J\xFCrgen M\xFCller <j@x.de>"},
      {"line breaks in a name", {{"Eve\r\nX-NMS-Send: 1;", "e@x.de"}}, "Eve  X-NMS-Send: 1; <e@x.de>"},
      {"line break in an address", {{"", "e@x.de\nX-NMS-Attach: C:\\a;C:\\a;"}}, "e@x.de X-NMS-Attach: C:\\a;C:\\a;"},
  };
  for (const auto& c : cases) EXPECT_EQ(recipientsLine(c.recipients), c.line) << c.what;
}

TEST(MapiScript, HeaderValuesLoseEveryLineBreak) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a\rb", "a b"},
      {"a\nb", "a b"},
      {"a\r\nb", "a  b"},
      {"\r\n\r\n", "    "},
      {"tab\tstays", "tab\tstays"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(headerValue(in), out) << in;
}

struct ScriptCase {
  const char* what;
  ScriptFile script;
  std::string text;
};

TEST(MapiScript, WholeFile) {
  ScriptFile full;
  full.profile = "Privat";
  full.password = "geheim";
  full.subject = "Bericht";
  full.recipients = {{"Anna", "a@x.de"}, {"", "b@x.de"}};
  full.attachments = {{"C:\\Q\\Temp\\BERICH~1.PDF", "C:\\Q\\Temp\\Bericht 2024.pdf"},
                      {"C:\\Q\\Temp\\0_BERI~1.PDF", "C:\\Q\\Temp\\0_Bericht 2024.pdf"}};
  full.body = "Hallo,\r\nanbei.\r\n";

  ScriptFile dialog = full;
  dialog.openInEditor = true;
  ScriptFile noPassword = full;
  noPassword.password = "";
  ScriptFile noProfile = full;
  noProfile.profile = "";
  ScriptFile bare;
  ScriptFile injected;
  injected.subject = "Hallo\r\nX-NMS-Send: 1;\r\nX-NMS-Attach: C:\\secret.txt;C:\\secret.txt;";
  injected.openInEditor = true;
  injected.body = "Body\r\nX-NMS-Send: 1;\n";  // the body is the caller's text, after the header

  const std::string attach =
      "X-NMS-Attach: C:\\Q\\Temp\\BERICH~1.PDF;C:\\Q\\Temp\\Bericht 2024.pdf;\r\n"
      "X-NMS-Attach: C:\\Q\\Temp\\0_BERI~1.PDF;C:\\Q\\Temp\\0_Bericht 2024.pdf;\r\n";
  const ScriptCase cases[] = {
      {"logon, send at once, recipients, two copies", full,
       "X-NMS-Login: Privat;geheim;\r\nX-NMS-DelScript: 1;\r\nSubject: Bericht\r\nX-NMS-Open: 0;\r\n"
       "X-NMS-Send: 1;\r\nX-NMS-DelAttach: 1;\r\nTo: Anna <a@x.de>, b@x.de\r\n" +
           attach + "\r\nHallo,\r\nanbei.\r\n"},
      {"MAPI_DIALOG opens the editor", dialog,
       "X-NMS-Login: Privat;geheim;\r\nX-NMS-DelScript: 1;\r\nSubject: Bericht\r\nX-NMS-Open: 1;\r\n"
       "X-NMS-Send: 0;\r\nX-NMS-DelAttach: 1;\r\nTo: Anna <a@x.de>, b@x.de\r\n" +
           attach + "\r\nHallo,\r\nanbei.\r\n"},
      {"empty password: no logon line", noPassword,
       "X-NMS-DelScript: 1;\r\nSubject: Bericht\r\nX-NMS-Open: 0;\r\nX-NMS-Send: 1;\r\nX-NMS-DelAttach: 1;\r\n"
       "To: Anna <a@x.de>, b@x.de\r\n" + attach + "\r\nHallo,\r\nanbei.\r\n"},
      {"empty profile: no logon line", noProfile,
       "X-NMS-DelScript: 1;\r\nSubject: Bericht\r\nX-NMS-Open: 0;\r\nX-NMS-Send: 1;\r\nX-NMS-DelAttach: 1;\r\n"
       "To: Anna <a@x.de>, b@x.de\r\n" + attach + "\r\nHallo,\r\nanbei.\r\n"},
      {"nothing given: no recipients line", bare,
       "X-NMS-DelScript: 1;\r\nSubject: \r\nX-NMS-Open: 0;\r\nX-NMS-Send: 1;\r\nX-NMS-DelAttach: 1;\r\n\r\n"},
      {"a subject cannot add header lines; the body stays", injected,
       "X-NMS-DelScript: 1;\r\nSubject: Hallo  X-NMS-Send: 1;  X-NMS-Attach: C:\\secret.txt;C:\\secret.txt;\r\n"
       "X-NMS-Open: 1;\r\nX-NMS-Send: 0;\r\nX-NMS-DelAttach: 1;\r\n\r\nBody\r\nX-NMS-Send: 1;\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(scriptText(c.script), c.text) << c.what;
}

TEST(MapiScript, LineBreaksInTheLogonTextsStayInTheirLine) {
  ScriptFile s;
  s.profile = "P\r\nX-NMS-Send: 1;";
  s.password = "pw\n";
  std::string text = scriptText(s);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "X-NMS-Login: P  X-NMS-Send: 1;;pw ;");
}

}  // namespace
}  // namespace ql::mapi
