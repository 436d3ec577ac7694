#pragma once
// The small pictures of the list's state column, drawn at start: unread, unread and deleted,
// read, read and deleted, being loaded.
#include <windows.h>
#include <commctrl.h>

namespace ql::receive::mailbox {

// A new image list with the five state pictures, in the order of MailState; the caller owns it.
HIMAGELIST createStateImages();

}  // namespace ql::receive::mailbox
