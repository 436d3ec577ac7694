#pragma once
// The command ids of the mailbox manager's menus, toolbar and accelerators, and its controls' ids;
// the same WM_COMMAND ids whoever sends them.
namespace ql::receive::mailbox {

enum Command {
  kCmdNextAccount = 101,
  kCmdDisconnect = 102,
  kCmdLoad = 103,
  kCmdLoadAndDelete = 104,
  kCmdDelete = 105,
  kCmdShowHeader = 106,
  kCmdCancel = 107,
  kCmdUndoDeletions = 108,
  kCmdSaveAs = 109,
  kCmdLines10 = 110,
  kCmdLines20 = 111,
  kCmdLines30 = 112,
  kCmdLinesFree = 113,
  kCmdQuit = 114,
  kCmdSelectAll = 115,
  kCmdHelp = 116,
  kCmdViewerCopy = 120,
  kCmdViewerSelectAll = 121,
  kCmdAccountFirst = 200,  // the accounts of "Check=", then the other accounts, in menu order
  kCmdAccountLast = 999,
};

// The manager's topic in the client's help file "quillo.hlp".
constexpr unsigned long kHelpContext = 3200;

enum ControlId { kIdList = 10, kIdToolbar = 11, kIdStatus = 12, kIdViewerText = 20, kIdViewerStatus = 21 };

}  // namespace ql::receive::mailbox
