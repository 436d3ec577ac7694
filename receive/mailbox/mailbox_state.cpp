/*
 * Derives what the window allows from its state alone, with no stored state. isBusy decides
 * whether only cancelling is possible, and the other functions map a state or a set of facts to
 * flags.
 */
#include "receive/mailbox/mailbox_state.h"

namespace ql::receive::mailbox {

bool isBusy(WindowState s) { return s != WindowState::NotConnected && s != WindowState::Idle; }

std::array<bool, kToolbarButtons> toolbarEnabled(WindowState s, bool serverHoldsMails) {
  // Busy allows only cancel (button 7), and NotConnected only next account (button 0). Idle adds
  // disconnect, and buttons 2 to 6 when the server holds mails.
  std::array<bool, kToolbarButtons> on{};
  if (isBusy(s)) {
    on[7] = true;
  } else {
    on[0] = true;
    if (s == WindowState::Idle) {
      on[1] = true;
      for (int b = 2; b <= 6; ++b) on[static_cast<std::size_t>(b)] = serverHoldsMails;
    }
  }
  return on;
}

bool clearsList(WindowState s) {
  return s == WindowState::NotConnected || s == WindowState::Connecting || s == WindowState::Disconnecting;
}

bool showsAccount(WindowState s) {
  return s == WindowState::Listing || s == WindowState::Loading || s == WindowState::Idle || s == WindowState::Deleting;
}

MenuEnabling menuEnabling(const MenuFacts& f) {
  // Busy allows only cancel. Disconnect also needs a connection, and undo needs at least one
  // deletion on top of that. Mail entries need a selected undeleted row, and view entries a
  // focused undeleted one.
  MenuEnabling e;
  e.cancel = f.busy;
  e.accounts = !f.busy;
  e.quit = !f.busy;
  e.disconnect = !f.busy && f.connected;
  e.undoDeletions = !f.busy && f.connected && f.mailsDeleted;
  e.mail = !f.busy && f.selectionHasUndeleted;
  e.view = !f.busy && f.focusedRowUndeleted;
  return e;
}

}  // namespace ql::receive::mailbox
