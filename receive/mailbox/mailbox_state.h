#pragma once
// The mailbox manager's window states and what each allows: busy or not, the toolbar buttons
// enabled, and the menu entries enabled when a menu opens.
#include <array>

namespace ql::receive::mailbox {

enum class WindowState { NotConnected, Connecting, Listing, Loading, Idle, Deleting, Disconnecting };

bool isBusy(WindowState s);

// Toolbar buttons in their order: next account, disconnect, load, load and delete, delete, show
// header, show first lines, cancel.
inline constexpr int kToolbarButtons = 8;
std::array<bool, kToolbarButtons> toolbarEnabled(WindowState s, bool serverHoldsMails);

// The list is cleared on entering these states.
bool clearsList(WindowState s);
// Panel 0 names the account and panel 1 counts the mails in these states.
bool showsAccount(WindowState s);

struct MenuFacts {
  bool busy = false;
  bool connected = false;
  bool mailsDeleted = false;              // deletions in this connection not undone
  bool selectionHasUndeleted = false;     // at least one selected row is not deleted
  bool focusedRowUndeleted = false;       // the focused row exists and is not deleted
};

struct MenuEnabling {
  bool cancel = false;
  bool accounts = false;  // the account entries, next account included
  bool disconnect = false;
  bool undoDeletions = false;
  bool quit = false;
  bool mail = false;  // "&Mail" entries
  bool view = false;  // "An&zeigen" entries
};

MenuEnabling menuEnabling(const MenuFacts& f);

}  // namespace ql::receive::mailbox
