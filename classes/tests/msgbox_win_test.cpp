/*
 * Checks that msgBox with a time-out closes an unanswered box with its default button, and not
 * before the time-out. It also checks that an open box is centred on its owner, or horizontally on
 * the desktop work area when the owner window no longer exists. Because msgBox blocks the test,
 * BoxSpy measures the box from a thread timer that fires while the box is still open.
 */
#include "classes/msgbox_win.h"

#include <gtest/gtest.h>

#include "win/message_window_win.h"

namespace {

// Looks at the box while it is open (from a timer of the same thread) and records where it is.
struct BoxSpy {
  // Screen rectangle of the first matching box. It is meaningful only when found is true, which
  // each test resets before arming the timer.
  static inline RECT seen{};
  static inline bool found = false;
  // Enumeration callback: it skips every window whose class name is not "#32770" and returns FALSE
  // at the first one that is, which ends the enumeration.
  static BOOL CALLBACK remember(HWND hwnd, LPARAM) {
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::string(cls) != "#32770") return TRUE;
    GetWindowRect(hwnd, &seen);
    found = true;
    return FALSE;
  }
  // Runs once, because the timer is killed before the search. The box is therefore measured a
  // single time, 200 ms after the timer is armed, while msgBox is still waiting.
  static void CALLBACK look(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EnumThreadWindows(GetCurrentThreadId(), &remember, 0);
  }
};

TEST(MsgBox, TimeOutClosesWithTheDefaultButton) {
  struct Case { int style; int result; };
  // MB_DEFBUTTON2 makes the second button the default, so the time-out answers IDNO; without it,
  // the first button of each style is the answer.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO, IDYES},
      {MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDRETRY},
  };
  for (const auto& c : cases) {
    DWORD start = GetTickCount();
    EXPECT_EQ(ql::classes::msgBox("Läuft ab", c.style, "Test", nullptr, 400), c.result) << c.style;
    EXPECT_GE(GetTickCount() - start, 350u);  // not before its time
  }
}

TEST(MsgBox, IsCentredOnItsOwner) {
  ql::win::MessageWindow owner;
  ASSERT_TRUE(owner.create("MsgBoxOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  // The owner is at (40,60) and 500 by 400 pixels, so its centre is (290,260); the box's centre
  // must lie within 2 pixels of that.
  SetWindowPos(owner.hwnd(), nullptr, 40, 60, 500, 400, SWP_NOZORDER);
  BoxSpy::found = false;
  SetTimer(nullptr, 0, 200, &BoxSpy::look);
  EXPECT_EQ(ql::classes::msgBox("Mitte", MB_OK, "", owner.hwnd(), 600), IDOK);
  ASSERT_TRUE(BoxSpy::found);
  RECT o;
  GetWindowRect(owner.hwnd(), &o);
  const auto& b = BoxSpy::seen;
  EXPECT_NEAR((b.left + b.right) / 2, (o.left + o.right) / 2, 2);
  EXPECT_NEAR((b.top + b.bottom) / 2, (o.top + o.bottom) / 2, 2);
}

TEST(MsgBox, OwnerThatHasGoneLeavesTheBoxOnTheDesktop) {
  HWND gone;
  {
    ql::win::MessageWindow owner;
    ASSERT_TRUE(owner.create("MsgBoxGoneOwner", "Weg", WS_OVERLAPPEDWINDOW));
    gone = owner.hwnd();
  }
  // The owner is destroyed before msgBox is called, so the handle passed in refers to no window at
  // all.
  ASSERT_FALSE(IsWindow(gone));
  BoxSpy::found = false;
  SetTimer(nullptr, 0, 200, &BoxSpy::look);
  EXPECT_EQ(ql::classes::msgBox("Ohne Besitzer", MB_OK, "", gone, 600), IDOK);
  ASSERT_TRUE(BoxSpy::found);
  RECT screen;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  const auto& b = BoxSpy::seen;
  EXPECT_NEAR((b.left + b.right) / 2, (screen.left + screen.right) / 2, 2);
}

}  // namespace
