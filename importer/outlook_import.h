#pragma once
// The Outlook importer's portable half: the folder tree read through Outlook's automation, and
// each mail item's property values put together as a plain RFC 822 text message.
#include <string>
#include <vector>

namespace ql::importer {

extern const char* const kStatusNoOutlookConnection;  // "Konnte keine OLE-Verbindung zu Outlook herstellen!"
extern const char* const kNoOutlookFound;             // "Konnte kein Outlook finden!"

inline constexpr const char* kOutlookProgId = "Outlook.Application";
inline constexpr int kOutlookMailItemClass = 43;  // an item's "Class" for mail items
inline constexpr int kMailFolderImage = 5;        // tree image of folders that hold mail items

// One folder of Outlook's tree (`TNodeData` with its node).
struct OutlookFolderNode {
  std::string name;     // code page 1252
  std::string entryId;
  int image = 0;        // kMailFolderImage for folders of mail items
  std::vector<OutlookFolderNode> children;
};

// The tree image of a folder whose "DefaultItemType" is `defaultItemType` (0: mail items).
int outlookFolderImage(int defaultItemType);

// The source of a chosen node (its entry ID) and the text shown for it; both empty for a
// folder without mail items, which cannot be imported.
struct OutlookChoice {
  std::string source, shown;
};
OutlookChoice outlookChoice(const OutlookFolderNode& node);

// The property values of one mail item, texts in code page 1252.
struct OutlookMail {
  std::string senderName, to, cc, bcc, subject, replyRecipientNames, entryId, htmlBody, body;
  double creationTime = 0;  // an automation date: days since 30 December 1899, local time
};

// "Sun, 05 Jan 2003 09:07:03": Outlook's local time, without a zone. Dates before 1 January
// 100 or after 31 December 9999 give an empty text.
std::string outlookDate(double automationDate);

// The hand-over text of a mail item: header lines with values, the plain-text declaration, an
// empty line and the body ("HTMLBody" when "Body" is empty), every line ended by CR LF.
std::string outlookMessage(const OutlookMail& mail);

}  // namespace ql::importer
