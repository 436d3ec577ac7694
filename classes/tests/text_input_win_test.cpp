/*
 * Drives dlgTextInput through a Driver whose function finds the dialog by its title, measures or
 * changes it, then presses a button while dlgTextInput is running the dialog. The tests check the
 * layout in twips with and without a caption, when OK is enabled, how a key or click in the box
 * stops the time-out, and that every way of cancelling leaves the caller's result string as it
 * was. Each Driver is scoped to an inner block that closes before the values it recorded are
 * checked.
 */
#include "classes/text_input_win.h"

#include <gtest/gtest.h>

#include "base/ansi.h"
#include "win/testing/window_testing_win.h"
#include "classes/window_position_win.h"

namespace {

using namespace ql::win::testing;
using ql::classes::TextInputOptions;

// Returns the child's rectangle in the parent's client coordinates, by mapping the screen
// rectangle as its two corner points.
RECT clientRectOf(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Setting the text this way makes the edit control send EN_CHANGE, which re-evaluates whether OK
// is enabled.
void setBoxText(HWND dialog, const char* text) {
  SendMessageA(GetDlgItem(dialog, ql::classes::kTextInputBoxId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

TEST(TextInput, LabelAreaAndButtonsFollowTheCaption) {
  // Long enough to wrap over several lines at the dialog's width.
  const std::string longCaption = ql::utf8ToAnsi(
      "Geben Sie den Namen ein, unter dem der neue Ordner angelegt werden soll. Der Name darf keine "
      "Schrägstriche enthalten und muss im übergeordneten Ordner eindeutig sein.");
  for (const std::string& caption : {std::string(), longCaption}) {
    SCOPED_TRACE(caption.empty() ? "without caption" : "with caption");
    TextInputOptions options;
    options.title = "Neuer Ordner";
    options.defaultText = ql::utf8ToAnsi("Entwürfe");
    options.caption = caption;
    options.maxLen = 20;
    struct Seen {
      RECT box{}, label{}, line{}, ok{}, cancel{}, client{}, window{};
      bool hasLabel = false;
      // These start deliberately wrong, as 1 and 0, so the checks fail if EM_GETSEL never ran.
      DWORD selStart = 1, selEnd = 0;
      LRESULT limit = 0;
      bool shot = false;
    } seen;
    // Cancelling must leave this value unchanged.
    std::string result = "unverändert";
    {
      Driver user([&] {
        HWND d = waitForWindow("Neuer Ordner");
        if (!d) return;
        HWND box = GetDlgItem(d, ql::classes::kTextInputBoxId);
        seen.box = clientRectOf(d, box);
        seen.hasLabel = GetDlgItem(d, ql::classes::kTextInputLabelId) != nullptr;
        if (seen.hasLabel) {
          seen.label = clientRectOf(d, GetDlgItem(d, ql::classes::kTextInputLabelId));
          seen.line = clientRectOf(d, GetDlgItem(d, ql::classes::kTextInputLineId));
        }
        seen.ok = clientRectOf(d, GetDlgItem(d, IDOK));
        seen.cancel = clientRectOf(d, GetDlgItem(d, IDCANCEL));
        GetClientRect(d, &seen.client);
        GetWindowRect(d, &seen.window);
        SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&seen.selStart), reinterpret_cast<LPARAM>(&seen.selEnd));
        seen.limit = SendMessageA(box, EM_GETLIMITTEXT, 0, 0);
        // A screenshot is taken only of the captioned layout, and the test later requires it to
        // have succeeded.
        if (seen.hasLabel) seen.shot = saveScreenshot("text_input_dialog_with_caption");
        pressButton(d, IDCANCEL);
      });
      EXPECT_FALSE(ql::classes::dlgTextInput(nullptr, options, result));
    }
    EXPECT_EQ(result, "unverändert");
    // The 120-twip vertical gap the form puts between each block and around the buttons.
    const int gap = ql::classes::twipsY(120);
    EXPECT_EQ(seen.selStart, 0u);  // the default text is selected
    EXPECT_EQ(seen.selEnd, options.defaultText.size());
    EXPECT_EQ(seen.limit, 20);
    int areaBottom = seen.box.bottom;
    if (caption.empty()) {
      EXPECT_FALSE(seen.hasLabel);
    } else {
      ASSERT_TRUE(seen.hasLabel);
      EXPECT_TRUE(seen.shot);
      EXPECT_GE(seen.label.top, seen.box.bottom);
      EXPECT_GT(seen.label.bottom - seen.label.top, 2 * 8);  // wrapped onto several lines
      // the etched line closes the area, 120 twips below the text
      EXPECT_EQ(seen.line.bottom, seen.label.bottom + gap);
      areaBottom = seen.line.bottom;
    }
    // Without a caption the buttons sit one gap below the box; with a caption, they sit one gap
    // below the etched line.
    EXPECT_EQ(seen.ok.top, areaBottom + gap);
    EXPECT_EQ(seen.cancel.top, seen.ok.top);
    // The client area ends one gap below the buttons, because the form sizes the window from its
    // client rectangle.
    EXPECT_EQ(seen.client.bottom, seen.ok.bottom + gap);
    // centred on the desktop, as no owner was given
    RECT screen;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_NEAR((seen.window.left + seen.window.right) / 2, (screen.left + screen.right) / 2, 2);
  }
}

TEST(TextInput, OkIsEnabledOnlyForTextUnlessEmptyIsAllowed) {
  struct Case {
    bool canBeEmpty;
    const char* text;
    bool enabled;
  };
  // Whitespace-only text counts as empty. With canBeEmpty false only " a " enables OK; with it
  // true, every text does.
  const Case cases[] = {
      {false, "", false}, {false, "   ", false}, {false, " a ", true}, {true, "", true}, {true, "  ", true},
  };
  for (bool canBeEmpty : {false, true}) {
    TextInputOptions options;
    options.title = "Name";
    options.canBeEmpty = canBeEmpty;
    std::vector<bool> enabled;
    bool stayedOpen = false;
    std::string result;
    {
      Driver user([&] {
        HWND d = waitForWindow("Name");
        if (!d) return;
        for (const Case& c : cases) {
          // Only the cases for the current setting are applied, in table order, to match the
          // expected list built after the dialog closes.
          if (c.canBeEmpty != canBeEmpty) continue;
          setBoxText(d, c.text);
          enabled.push_back(IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE);
        }
        // Enter with "OK" disabled does nothing
        setBoxText(d, "  ");
        if (!canBeEmpty) {
          // WM_COMMAND with IDOK is sent straight to the dialog while OK is disabled. The form
          // ignores it, so the dialog must still be visible afterwards.
          SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          stayedOpen = IsWindowVisible(d) != FALSE;
        }
        pressButton(d, canBeEmpty ? IDOK : IDCANCEL);
      });
      const bool confirmed = ql::classes::dlgTextInput(nullptr, options, result);
      EXPECT_EQ(confirmed, canBeEmpty);
    }
    std::vector<bool> expected;
    for (const Case& c : cases)
      if (c.canBeEmpty == canBeEmpty) expected.push_back(c.enabled);
    EXPECT_EQ(enabled, expected) << canBeEmpty;
    if (canBeEmpty) {
      EXPECT_EQ(result, "  ");  // the box's text as it stands
    } else {
      EXPECT_TRUE(stayedOpen);
    }
  }
}

TEST(TextInput, KeyOrClickInTheBoxStopsTheTimeOut) {
  struct Case {
    const char* what;
    UINT message;  // 0: nobody touches the dialog
    bool confirmed;
  };
  // A key or click stops the time-out, so the dialog is still open after three time-outs of
  // waiting and can be confirmed. Left untouched, it closes unconfirmed after 300 ms.
  const Case cases[] = {
      {"key", WM_KEYDOWN, true},
      {"click", WM_LBUTTONDOWN, true},
      {"nothing", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextInputOptions options;
    options.title = "Kennwort";
    options.hideInput = true;
    options.timeoutMs = 300;
    options.stayOnTop = true;
    std::string result = "alt";
    bool openAfterTimeOut = false, hidden = false, topmost = false;
    {
      Driver user([&] {
        HWND d = waitForWindow("Kennwort");
        if (!d) return;
        HWND box = GetDlgItem(d, ql::classes::kTextInputBoxId);
        // hideInput must give the box ES_PASSWORD with '*' as its password character, and
        // stayOnTop must make the dialog topmost.
        hidden = (GetWindowLongA(box, GWL_STYLE) & ES_PASSWORD) && SendMessageA(box, EM_GETPASSWORDCHAR, 0, 0) == '*';
        topmost = (GetWindowLongA(d, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        if (!c.message) return;  // the time-out ends it
        // Posted, not sent, so the message passes through the dialog's message loop, where the
        // form looks at input aimed at the box before dispatching it.
        PostMessageA(box, c.message, c.message == WM_KEYDOWN ? 'G' : MK_LBUTTON, 0);
        if (c.message == WM_LBUTTONDOWN) PostMessageA(box, WM_LBUTTONUP, 0, 0);
        // This waits three times the time-out: had the timer still been running, the dialog would
        // already be gone.
        Sleep(3 * 300);
        openAfterTimeOut = IsWindowVisible(d) != FALSE;
        setBoxText(d, "geheim");
        pressButton(d, IDOK);
      });
      // In the untouched case the function returns early and the timer alone ends the dialog, with
      // false.
      EXPECT_EQ(ql::classes::dlgTextInput(nullptr, options, result), c.confirmed);
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(topmost);
    EXPECT_EQ(openAfterTimeOut, c.confirmed);
    EXPECT_EQ(result, c.confirmed ? "geheim" : "alt");
  }
}

TEST(TextInput, EscapeCancels) {
  TextInputOptions options;
  options.title = "Esc";
  options.defaultText = "bleibt";
  std::string result = "vorher";
  {
    Driver user([] {
      if (HWND d = waitForWindow("Esc")) {
        HWND box = GetDlgItem(d, ql::classes::kTextInputBoxId);
        // Escape goes to the box as a posted press and release. The dialog must close as cancelled
        // and leave the result as it was.
        PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(box, WM_KEYUP, VK_ESCAPE, 0xC0000001);
      }
    });
    EXPECT_FALSE(ql::classes::dlgTextInput(nullptr, options, result));
  }
  EXPECT_EQ(result, "vorher");
}

}  // namespace
