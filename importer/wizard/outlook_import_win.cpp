/*
 * Reads Outlook's folder tree through late-bound automation and imports one folder's mail items
 * through ImportRun. readOutlookFolders walks the Folders collections of the MAPI namespace
 * recursively into OutlookFolderNode trees. importOutlookFolder creates the application and
 * namespace, then hands an OutlookItems adaptor to run.numbered. OutlookItems::read works on the
 * folder that count() looks up, so count() must run before any read().
 */
#include "importer/wizard/outlook_import_win.h"

#include <exception>

#include "win/com/automation_client_win.h"

namespace ql::importer::wizard {
namespace {

using ql::win::com::AutomationObject;
using ql::win::com::Variant;

// Outlook's "MAPI" namespace of a new application object.
AutomationObject mapiNameSpace(const AutomationObject& application) {
  return application.call("GetNameSpace", {Variant("MAPI")}).toObject("NameSpace");
}

void fillFrom(const AutomationObject& folders, std::vector<OutlookFolderNode>& into) {
  const int count = folders.get("Count").toLong();
  // Automation collections count from 1, hence the loop from 1 to count.
  for (int i = 1; i <= count; ++i) {
    const AutomationObject folder = folders.call("Item", {Variant(i)}).toObject("Folder");
    OutlookFolderNode node;
    node.entryId = folder.get("EntryID").toText();
    const int type = folder.get("DefaultItemType").toLong();
    node.name = folder.get("Name").toText();
    node.image = outlookFolderImage(type);
    // Subfolders are filled in depth first, before the node is moved into the list.
    fillFrom(folder.get("Folders").toObject("Folders"), node.children);
    into.push_back(std::move(node));
  }
}

// An automation date as a number; any other kind of value counts as no date.
double automationDate(const Variant& value) {
  VARIANT copy = value.raw();
  VARIANT date;
  VariantInit(&date);
  // A value of any kind that cannot be converted to a date ends up here.
  if (FAILED(VariantChangeType(&date, &copy, 0, VT_DATE))) return 1e9;  // outside the dates: no Date line
  return date.date;
}

class OutlookItems : public NumberedMessages {
 public:
  OutlookItems(const AutomationObject& nameSpace, std::string entryId) : nameSpace_(nameSpace), entryId_(std::move(entryId)) {}

  std::size_t count() override {
    // Each count() looks the folder up again by its entry ID and keeps it in folder_ for the reads
    // that follow.
    folder_ = nameSpace_.call("GetFolderFromID", {Variant(entryId_)}).toObject("Folder");
    const int n = folder_.get("Items").toObject("Items").get("Count").toLong();
    // A zero or negative count from Outlook gives 0 items.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  Read read(std::size_t index, std::string& message) override {
    try {
      // Items count from 1, so index 0 is item 1.
      const AutomationObject item = folder_.get("Items", {Variant(static_cast<std::int32_t>(index + 1))}).toObject("Item");
      // Items whose Class is not the mail item class are skipped, not imported.
      if (item.get("Class").toLong() != kOutlookMailItemClass) return Read::Skipped;
      OutlookMail mail;
      mail.senderName = item.get("SenderName").toText();
      mail.to = item.get("To").toText();
      mail.cc = item.get("CC").toText();
      mail.bcc = item.get("BCC").toText();
      mail.subject = item.get("Subject").toText();
      mail.creationTime = automationDate(item.get("CreationTime"));
      mail.replyRecipientNames = item.get("ReplyRecipientNames").toText();
      mail.entryId = item.get("EntryID").toText();
      mail.body = item.get("Body").toText();
      // The HTML body is fetched only when the plain body is empty.
      if (mail.body.empty()) mail.htmlBody = item.get("HTMLBody").toText();
      message = outlookMessage(mail);
      return Read::Message;
    } catch (const ql::win::com::AutomationError&) {
      // this item only: the next one may well be readable
      return Read::Unreadable;
    }
  }

 private:
  // A reference to the caller's namespace, so that object must outlive this adaptor; in
  // importOutlookFolder it is a local declared before items.
  const AutomationObject& nameSpace_;
  std::string entryId_;
  AutomationObject folder_;
};

}  // namespace

std::vector<OutlookFolderNode> readOutlookFolders() {
  // The application object stays alive while its namespace and folders are walked.
  const AutomationObject application = AutomationObject::create(kOutlookProgId);
  std::vector<OutlookFolderNode> tree;
  fillFrom(mapiNameSpace(application).get("Folders").toObject("Folders"), tree);
  return tree;
}

ImportOutcome importOutlookFolder(ImportRun& run, ImportHost& host, const std::string& entryId) {
  // Both objects are declared before the try block so that they are still usable after it.
  AutomationObject application, nameSpace;
  try {
    application = AutomationObject::create(kOutlookProgId);
    nameSpace = mapiNameSpace(application);
  } catch (const std::exception&) {
    host.status(kStatusNoOutlookConnection);
    ImportOutcome outcome;
    outcome.failed = 1;
    return outcome;
  }
  OutlookItems items(nameSpace, entryId);
  return run.numbered(items, kStatusNoOutlookConnection);
}

}  // namespace ql::importer::wizard
