#pragma once
// The subclassing service: handler objects attach to single messages of a window of this
// process. All bookkeeping lives in window properties of the subclassed window, so that every
// service object (and every program module linking the library) shares it.
#include <windows.h>

#include "qldcls32.h"

namespace ql::classes {

// Errors, as raised to automation callers (the number ORed with 0x80040000).
inline constexpr HRESULT kErrCantSubclass = static_cast<HRESULT>(0x80040000u | 13081u);
inline constexpr HRESULT kErrAlreadyHandled = static_cast<HRESULT>(0x80040000u | 13082u);
inline constexpr HRESULT kErrInvalidWindow = static_cast<HRESULT>(0x80040000u | 13083u);
inline constexpr HRESULT kErrExternalWindow = static_cast<HRESULT>(0x80040000u | 13084u);

// "Invalid window" and the like for the four errors; empty for anything else.
const char* subclassErrorText(HRESULT error);

// The first attachment to a window replaces its window procedure; the handler is held (AddRef)
// until it is detached.
HRESULT attachMessage(ISubclass* handler, HWND hwnd, UINT msg);
// Removes the handler from the message's list; the last detachment of a window restores its
// previous window procedure and removes every property. Unknown handlers are ignored.
HRESULT detachMessage(ISubclass* handler, HWND hwnd, UINT msg);

// The message being dispatched on this thread (0 outside a dispatch).
UINT currentMessage();
// The window procedure the window had before it was subclassed.
LRESULT callOldWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace detail {
// How the window procedure is replaced; tests put in one that fails.
using ReplaceWindowProc = LONG_PTR (*)(HWND hwnd, LONG_PTR proc);
ReplaceWindowProc setWindowProcReplacer(ReplaceWindowProc replacer);
}  // namespace detail

}  // namespace ql::classes
