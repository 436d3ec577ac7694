// The preview window and the headline/footer dialog, driven through their controls under Wine.
#include "print/preview_window_win.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>

#include "base/files.h"
#include "print/prnt_texts.h"
#include "print/tests/job_files.h"
#include "win/testing/window_testing_win.h"

namespace ql::print {
namespace {

using namespace ql::win::testing;

// Editing-mode captions are this prefix followed by the profile name and a closing bracket.
const std::string kEditCaptionOf = " Druckprofil bearbeiten [";

// Every text the page's metafile draws, one line each.
int CALLBACK collectText(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM out) {
  auto& text = *reinterpret_cast<std::string*>(out);
  // Wide-text records are converted through the ANSI code page, so the result compares with the
  // tests' single-byte literals. The zeroed buffer keeps at most 2047 bytes of one record and
  // stays null-terminated.
  if (rec->iType == EMR_EXTTEXTOUTW) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
    const auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(rec) + t->emrtext.offString);
    char buf[2048] = {};
    WideCharToMultiByte(CP_ACP, 0, chars, static_cast<int>(t->emrtext.nChars), buf, sizeof buf - 1, nullptr, nullptr);
    text += buf;
    text += "\n";
  } else if (rec->iType == EMR_EXTTEXTOUTA) {
    const auto* t = reinterpret_cast<const EMREXTTEXTOUTA*>(rec);
    text.append(reinterpret_cast<const char*>(rec) + t->emrtext.offString, t->emrtext.nChars);
    text += "\n";
  }
  // A nonzero return keeps the enumeration going through every record of the metafile.
  return 1;
}

std::string pageText(HWND view, int page) {
  // The view hands out a metafile for a zero-based page index through a custom message. The
  // metafile is deleted here after its text is read. A null handle gives an empty text, so a
  // missing page reads as a page with no text.
  auto emf = reinterpret_cast<HENHMETAFILE>(SendMessageA(view, kViewPageMetafile, static_cast<WPARAM>(page), 0));
  std::string text;
  if (!emf) return text;
  EnumEnhMetaFile(nullptr, emf, &collectText, &text, nullptr);
  DeleteEnhMetaFile(emf);
  return text;
}

bool visible(HWND form, int id) { return IsWindowVisible(GetDlgItem(form, id)) != 0; }

// A choice in a list, as the user makes it.
void choose(HWND form, int id, int index) {
  // Setting the selection alone sends no notification to the form. The CBN_SELCHANGE that a user's
  // choice would produce is therefore sent by hand right after, so the form's handler sees the new
  // index.
  HWND list = GetDlgItem(form, id);
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(form, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
// BM_CLICK goes through the button's own click handling, so check boxes toggle their state and the
// form receives the command as it would from a mouse click.
void click(HWND form, int id) { SendMessageA(GetDlgItem(form, id), BM_CLICK, 0, 0); }
bool isChecked(HWND form, int id) { return SendMessageA(GetDlgItem(form, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
std::string textOf(HWND w) { return windowText(w); }

// Each test gets a new temporary folder that serves as both the print folder and the program
// folder. The profiles, job files and window-position ini written here are therefore the ones the
// preview reads and writes.
class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempFolder("qlprv");
    ASSERT_FALSE(dir_.empty());
    setup_.printDir = dir_;
    setup_.progDir = dir_;
    setup_.profileName = "Standard";
    setup_.ctx.printDate = "04.07.2003 10:15";
    setup_.ctx.shortFields = {"From:", "To:", "Subject:", "Date:"};
    // Message boxes go through this hook. Every question text and style is recorded, queued
    // answers are handed out in order, and IDOK is returned once the queue is empty.
    setup_.message = [this](const std::string& text, int style) {
      questions_.push_back(text);
      styles_.push_back(style);
      if (answers_.empty()) return IDOK;
      const int a = answers_.front();
      answers_.pop_front();
      return a;
    };
  }
  // saveProfile reports a failure as a non-empty error text, so an empty string means the file was
  // written.
  void writeProfile(const std::string& name, const PrintProfile& p) { ASSERT_EQ(saveProfile(dir_, name, p), ""); }
  void writeJobFile(const std::string& name, const testing::Job& job) {
    ASSERT_EQ(testing::writeJob(dir_ + name, job), "");
  }
  void writeIni(const std::string& windowPos) {
    WritePrivateProfileStringA("Main", "WindowPos", windowPos.c_str(), (dir_ + kPreviewIniFile).c_str());
  }
  std::string iniWindowPos() {
    char buf[128] = {};
    GetPrivateProfileStringA("Main", "WindowPos", "", buf, sizeof buf, (dir_ + kPreviewIniFile).c_str());
    return buf;
  }
  // Reads the profile back through the loader the window uses, to see what was actually saved.
  PrintProfile profileOnDisk(const std::string& name) { return loadProfile(dir_, name, readWholeFile).profile; }

  std::string dir_;
  PreviewSetup setup_;
  std::vector<std::string> questions_;
  std::vector<int> styles_;
  std::deque<int> answers_;
};

// With no job file written, editing mode shows a sample mail. Each control change below renders
// the page again, and the change is checked through the page metafile's text.
TEST_F(PreviewWindowTest, EditingModeShowsTheSampleMailWithItsAttachments) {
  setup_.mode = PreviewMode::EditProfile;
  // It starts with a value, so the check after Cancel proves that showPreview returned nothing.
  std::optional<PrintProfile> result = PrintProfile{};
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Standard]");
      ASSERT_TRUE(w);
      HWND view = GetDlgItem(w, kIdView);
      EXPECT_EQ(textOf(view), "Mail 1 von 1");
      EXPECT_TRUE(visible(w, kIdSave));
      EXPECT_FALSE(visible(w, kIdPrint));
      EXPECT_TRUE(visible(w, kIdCancel));
      EXPECT_FALSE(visible(w, kIdMailPrev));
      EXPECT_FALSE(visible(w, kIdMailNext));
      EXPECT_EQ(textOf(GetDlgItem(w, kIdLineSpace)), "1-Zeilig");
      EXPECT_EQ(textOf(GetDlgItem(w, kIdHeader)), "Gek\xfcrzt");
      EXPECT_TRUE(isChecked(w, kIdShowAttach));
      EXPECT_EQ(textOf(GetDlgItem(w, kIdCopies)), "1");
      std::string page = pageText(view, 0);
      EXPECT_NE(page.find("Einladung zum Sommerfest"), std::string::npos) << page;
      EXPECT_NE(page.find("PICTURE.BMP"), std::string::npos) << page;
      EXPECT_NE(page.find("SOUND.WAV"), std::string::npos) << page;
      EXPECT_NE(page.find("Seite 1"), std::string::npos) << page;
      EXPECT_NE(page.find("From: Erika Mustermann"), std::string::npos) << page;
      // Header index 0 removes the header fields from the page, while the attachment names stay.
      choose(w, kIdHeader, 0);
      page = pageText(view, 0);
      EXPECT_EQ(page.find("From: Erika Mustermann"), std::string::npos) << page;
      EXPECT_NE(page.find("PICTURE.BMP"), std::string::npos) << page;
      // Unchecking attachments removes the file names but keeps the body text.
      click(w, kIdShowAttach);
      page = pageText(view, 0);
      EXPECT_EQ(page.find("PICTURE.BMP"), std::string::npos) << page;
      EXPECT_NE(page.find("Einladung zum Sommerfest"), std::string::npos) << page;
      click(w, kIdFooter);
      EXPECT_EQ(pageText(view, 0).find("Seite 1"), std::string::npos);
      pressButton(w, kIdCancel);
    });
    result = showPreview(nullptr, setup_);
  }
  // Cancel returns no profile, asks no question and writes no profile file under either spelling
  // of the name.
  EXPECT_FALSE(result);
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(fileExists(dir_ + "STANDARD.PRF") || fileExists(dir_ + "Standard.PRF"));
}

// While the preview is up its owner must be disabled, and it must be enabled again once
// showPreview returns.
TEST_F(PreviewWindowTest, OwnedByTheCallersWindowWhichIsDisabledMeanwhile) {
  HWND owner = CreateWindowExA(0, "Static", "Besitzer", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(owner);
  setup_.mode = PreviewMode::EditProfile;
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Standard]");
      ASSERT_TRUE(w);
      EXPECT_EQ(GetWindow(w, GW_OWNER), owner);
      EXPECT_FALSE(IsWindowEnabled(owner));
      pressButton(w, kIdCancel);
    });
    showPreview(owner, setup_);
  }
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

// Switching profiles: preview mode never asks; editing mode asks only for a changed profile, and
// the answer saves, drops or keeps the change.
TEST_F(PreviewWindowTest, SwitchingProfilesAsksToSaveOnlyChangedProfilesInEditingMode) {
  // "asked" says whether the save question appeared. "savedLineSpace" is Brief's spacing on disk
  // afterwards. "captionAfter" is the caption after choosing Kurz, which stays on Brief when the
  // question is cancelled.
  struct Case {
    PreviewMode mode;
    bool change;
    int answer;
    bool asked;
    int savedLineSpace;     // in "Brief.PRF" afterwards
    const char* captionAfter;
  } cases[] = {
      {PreviewMode::Preview, true, 0, false, 100, " Vorschau [Kurz]"},
      {PreviewMode::EditProfile, false, 0, false, 100, " Druckprofil bearbeiten [Kurz]"},
      {PreviewMode::EditProfile, true, IDYES, true, 150, " Druckprofil bearbeiten [Kurz]"},
      {PreviewMode::EditProfile, true, IDNO, true, 100, " Druckprofil bearbeiten [Kurz]"},
      {PreviewMode::EditProfile, true, IDCANCEL, true, 100, " Druckprofil bearbeiten [Brief]"},
  };
  writeJobFile("A.PPF", {});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << c.change << " " << c.answer);
    PrintProfile brief, kurz;
    // Kurz stores 200, so switching to it shows the double-spacing entry in the list.
    kurz.lineSpace = 200;
    writeProfile("Brief", brief);
    writeProfile("Kurz", kurz);
    questions_.clear();
    answers_ = {c.answer};
    setup_.mode = c.mode;
    // The lower-case name still opens the profile saved as Brief, as the expected captions show.
    setup_.profileName = "brief";
    const std::string first = c.mode == PreviewMode::Preview ? " Vorschau [Brief]" : kEditCaptionOf + "Brief]";
    {
      Driver d([&] {
        HWND w = waitForWindow(first);
        ASSERT_TRUE(w);
        // Index 2 is the 150 entry, which is the spacing a yes answer saves into Brief.
        if (c.change) choose(w, kIdLineSpace, 2);
        EXPECT_EQ(textOf(GetDlgItem(w, kIdLineSpace)), c.change ? "1.5-Zeilig" : "1-Zeilig");
        choose(w, kIdProfile, 1);  // "Kurz"
        EXPECT_EQ(textOf(w), c.captionAfter);
        EXPECT_EQ(textOf(GetDlgItem(w, kIdProfile)), c.answer == IDCANCEL ? "Brief" : "Kurz");
        // the profile now shown: "Kurz" with its own spacing, or "Brief" still with the change
        EXPECT_EQ(textOf(GetDlgItem(w, kIdLineSpace)), c.answer == IDCANCEL ? "1.5-Zeilig" : "2-Zeilig");
        pressButton(w, kIdCancel);
      });
      showPreview(nullptr, setup_);
    }
    // The question must appear exactly once, with the save-question style.
    if (c.asked) {
      ASSERT_EQ(questions_.size(), 1u);
      EXPECT_EQ(questions_[0], "Das Profil [Brief] wurde ver\xe4ndert. Speichern?");
      EXPECT_EQ(styles_.back(), kSaveQuestionStyle);
    } else {
      EXPECT_TRUE(questions_.empty());
    }
    // Only a yes writes Brief. Kurz keeps 200 in every case, because a switch never writes the
    // profile being switched to.
    EXPECT_EQ(profileOnDisk("Brief").lineSpace, c.savedLineSpace);
    EXPECT_EQ(profileOnDisk("Kurz").lineSpace, 200);
  }
}

// Index 3 is 200 and header index 2 is stored as 2. Clicking the as-text box leaves alwaysAsText
// false on disk, and the copies text becomes the copy count.
TEST_F(PreviewWindowTest, SavingWritesTheChangedSettingsToTheProfile) {
  setup_.mode = PreviewMode::EditProfile;
  writeProfile("Brief", {});
  setup_.profileName = "Brief";
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Brief]");
      ASSERT_TRUE(w);
      choose(w, kIdLineSpace, 3);
      choose(w, kIdHeader, 2);
      click(w, kIdAsText);
      // Setting the box's text directly bypasses the key filter. Only the value read at saving
      // matters here.
      SetWindowTextA(GetDlgItem(w, kIdCopies), "3");
      pressButton(w, kIdSave);
    });
    EXPECT_FALSE(showPreview(nullptr, setup_));
  }
  const PrintProfile p = profileOnDisk("Brief");
  EXPECT_EQ(p.lineSpace, 200);
  EXPECT_EQ(p.header, 2);
  EXPECT_FALSE(p.alwaysAsText);
  EXPECT_EQ(p.copy, 3);
  EXPECT_TRUE(questions_.empty());
}

// Each key is typed with the caret past the end and no selection. Letters and '-' are refused, a
// third digit is dropped, and backspace removes the last digit, ending at 49.
TEST_F(PreviewWindowTest, CopiesBoxTakesTwoDigitsAndRefusesLetters) {
  setup_.mode = PreviewMode::EditProfile;
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Standard]");
      ASSERT_TRUE(w);
      HWND copies = GetDlgItem(w, kIdCopies);
      SetWindowTextA(copies, "");
      struct Key {
        char key;
        const char* after;
      } keys[] = {{'a', ""}, {'4', "4"}, {'x', "4"}, {'-', "4"}, {'2', "42"}, {'7', "42"}, {'\b', "4"}, {'9', "49"}};
      for (const auto& k : keys) {
        SendMessageA(copies, EM_SETSEL, 100, 100);
        SendMessageA(copies, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(k.key)), 1);
        EXPECT_EQ(textOf(copies), k.after) << "after " << k.key;
      }
      pressButton(w, kIdSave);
    });
    showPreview(nullptr, setup_);
  }
  // Save writes the final box text as the copy count.
  EXPECT_EQ(profileOnDisk("Standard").copy, 49);
}

// Two job files make two mails. The arrows move between them, and Print returns the working
// settings without saving them to the profile.
TEST_F(PreviewWindowTest, PreviewModeMovesBetweenMailsAndHandsOverTheSettings) {
  testing::Job first, second;
  first.header = "From: Anna Berg <anna@berg.de>\r\nSubject: Erste\r\n";
  second.header = "From: Bernd Kurz <bk@example.de>\r\nSubject: Zweite\r\n";
  writeJobFile("A.PPF", first);
  writeJobFile("B.PPF", second);
  setup_.mode = PreviewMode::Preview;
  std::optional<PrintProfile> result;
  {
    Driver d([&] {
      HWND w = waitForWindow(" Vorschau [Standard]");
      ASSERT_TRUE(w);
      HWND view = GetDlgItem(w, kIdView);
      EXPECT_TRUE(visible(w, kIdPrint));
      EXPECT_FALSE(visible(w, kIdSave));
      ASSERT_TRUE(visible(w, kIdMailPrev));
      ASSERT_TRUE(visible(w, kIdMailNext));
      RECT v, prev, next;
      GetWindowRect(view, &v);
      GetWindowRect(GetDlgItem(w, kIdMailPrev), &prev);
      GetWindowRect(GetDlgItem(w, kIdMailNext), &next);
      // The two mail arrows are 20 by 14 pixels and start 21 pixels apart, more than 170 pixels
      // right of the view's left edge.
      EXPECT_EQ(next.left - prev.left, 21);
      EXPECT_EQ(prev.right - prev.left, 20);
      EXPECT_EQ(prev.bottom - prev.top, 14);
      EXPECT_GT(prev.left, v.left + 170);
      // which mail is shown: its subject in the headline; at the first mail "previous" stays
      std::string names[2];
      // The first move presses "previous" at mail 1 and the third presses "next" at the last mail,
      // so both leave the mail unchanged.
      const int moves[] = {kIdMailPrev, kIdMailNext, kIdMailNext, kIdMailPrev};
      const char* after[] = {"Mail 1 von 2", "Mail 2 von 2", "Mail 2 von 2", "Mail 1 von 2"};
      const char* subject[] = {"Erste", "Zweite", "Zweite", "Erste"};
      EXPECT_EQ(textOf(view), "Mail 1 von 2");
      for (int i = 0; i < 4; ++i) {
        // The click is sent as the WM_COMMAND the button would send.
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(moves[i], BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, moves[i])));
        EXPECT_EQ(textOf(view), after[i]) << i;
        EXPECT_NE(pageText(view, 0).find(subject[i]), std::string::npos) << i;
      }
      // Index 0 is 50. It must come back in the returned profile, while the file keeps its 100.
      choose(w, kIdLineSpace, 0);
      pressButton(w, kIdPrint);
    });
    result = showPreview(nullptr, setup_);
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(result->lineSpace, 50);
  // preview settings are not saved
  EXPECT_EQ(profileOnDisk("Standard").lineSpace, 100);
}

// The window position: state 0 restores, state 2 maximises, state 1 and bad texts centre; the
// value is written back only when it changed.
TEST_F(PreviewWindowTest, WindowPositionReadAndWritten) {
  // "maximised" and "restored" say how the stored text must be applied. When both are false the
  // window is centred.
  struct Case {
    const char* stored;
    bool maximised, restored;
  } cases[] = {
      {"2,20,30,800,600", true, false},
      {"0,20,30,800,600", false, true},
      {"1,20,30,800,600", false, false},
      {"0,x,30,800,600", false, false},
      {"", false, false},
  };
  setup_.mode = PreviewMode::EditProfile;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    writeIni(c.stored);
    {
      Driver d([&] {
        HWND w = waitForWindow(kEditCaptionOf + "Standard]");
        ASSERT_TRUE(w);
        // the position is applied right after the window shows
        for (int i = 0; i < 50 && c.maximised && !IsZoomed(w); ++i) Sleep(20);
        EXPECT_EQ(IsZoomed(w) != 0, c.maximised);
        EXPECT_FALSE(IsIconic(w));
        RECT r;
        GetWindowRect(w, &r);
        if (c.restored) {
          // The stored left edge can arrive late, so it is polled. The size compared is that of
          // the outer window rectangle.
          for (int i = 0; i < 50 && r.left != 20; ++i) Sleep(20), GetWindowRect(w, &r);
          EXPECT_EQ(r.left, 20);
          EXPECT_EQ(r.top, 30);
          EXPECT_EQ(r.right - r.left, 800);
          EXPECT_EQ(r.bottom - r.top, 600);
        } else if (!c.maximised) {
          // Centred means that the middle of the window lies within 2 pixels of the horizontal
          // middle of the screen.
          const int sw = GetSystemMetrics(SM_CXSCREEN);
          for (int i = 0; i < 50 && std::abs((r.left + r.right) / 2 - sw / 2) > 2; ++i) Sleep(20), GetWindowRect(w, &r);
          EXPECT_LE(std::abs((r.left + r.right) / 2 - sw / 2), 2);
        }
        pressButton(w, kIdCancel);
      });
      showPreview(nullptr, setup_);
    }
    // Restored and maximised entries come back unchanged. Every other entry is replaced by a valid
    // state-0 text.
    const std::string after = iniWindowPos();
    if (c.restored || c.maximised) {
      EXPECT_EQ(after, c.stored);
    } else {
      auto p = parseWindowPos(after);
      ASSERT_TRUE(p) << after;
      EXPECT_EQ(p->state, 0);
    }
  }
}

TEST_F(PreviewWindowTest, WindowCannotShrinkBelowItsDesignSizeAndThePanelFollowsTheRightEdge) {
  setup_.mode = PreviewMode::EditProfile;
  Driver d([&] {
    HWND w = waitForWindow(kEditCaptionOf + "Standard]");
    ASSERT_TRUE(w);
    MINMAXINFO mm{};
    // The minimum tracking size equals the size the window opens with, so it cannot be dragged
    // smaller.
    SendMessageA(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(mm.ptMinTrackSize.x, r.right - r.left);
    EXPECT_EQ(mm.ptMinTrackSize.y, r.bottom - r.top);
    // Growing the window by 100 × 80 pixels must stretch the view and move the right-hand panel
    // with the right edge.
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left + 100, r.bottom - r.top + 80, SWP_NOMOVE | SWP_NOZORDER);
    RECT c, view, save, cancel;
    GetClientRect(w, &c);
    GetWindowRect(GetDlgItem(w, kIdView), &view);
    GetWindowRect(GetDlgItem(w, kIdSave), &save);
    GetWindowRect(GetDlgItem(w, kIdCancel), &cancel);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The offsets are twips at 96 dpi. For example, MulDiv(2370, 96, 1440) = 158 pixels are left
    // for the panel, and 210 twips leave 14 pixels below the view.
    const int dpi = 96;
    EXPECT_EQ(view.right - view.left, c.right - MulDiv(2370, dpi, 1440));
    EXPECT_EQ(view.bottom - view.top, c.bottom - MulDiv(210, dpi, 1440));
    // Save ends 6 pixels (90 twips) above the client bottom and starts 4 pixels (60 twips) below
    // Cancel.
    EXPECT_EQ(save.bottom - origin.y, c.bottom - MulDiv(90, dpi, 1440));
    EXPECT_EQ(save.top - cancel.bottom, MulDiv(60, dpi, 1440));
    EXPECT_GT(save.left, view.right);
    EXPECT_LT(save.right - origin.x, c.right);
    pressButton(w, kIdCancel);
  });
  showPreview(nullptr, setup_);
}

// frmFHConfig: options at load by pattern, "&Standard" stores nothing, "&Frei" the trimmed text.
TEST(HeadlineFooterDialog, RoundTrip) {
  // A choice of 0 clicks nothing. "ok" picks OK or Cancel. The Out fields are the strings after
  // the call, which are unchanged after Cancel even if options were clicked.
  struct Case {
    const char *headIn, *footIn;
    bool headFreeAtLoad, footFreeAtLoad;
    int headChoice, footChoice;  // 0 keep, kIdHeadStandard.. ids to click
    const char *headText, *footText;  // typed; null keeps
    bool ok;
    const char *headOut, *footOut;
  } cases[] = {
      {"", "", false, false, kIdHeadFree, 0, "  <$Subject> / <$Page>  ", nullptr, true, "<$Subject> / <$Page>", ""},
      {"<$Name>", "Blatt <$Page>", true, true, kIdHeadStandard, 0, nullptr, nullptr, true, "", "Blatt <$Page>"},
      {"<$Name>", "", true, false, 0, kIdFootFree, nullptr, "   ", true, "<$Name>", ""},
      {"<$Name>", "x", true, true, kIdHeadStandard, kIdFootStandard, nullptr, nullptr, false, "<$Name>", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headIn);
    std::string head = c.headIn, foot = c.footIn;
    // It starts opposite to the expected value, so the comparison proves what the call returned.
    bool ok = !c.ok;
    {
      Driver d([&] {
        HWND w = waitForWindow("Kopf- und Fu\xdfzeile konfigurieren");
        ASSERT_TRUE(w);
        // At load, a non-empty pattern selects the free option and an empty one selects the
        // standard option.
        EXPECT_EQ(isChecked(w, kIdHeadFree), c.headFreeAtLoad);
        EXPECT_EQ(isChecked(w, kIdHeadStandard), !c.headFreeAtLoad);
        EXPECT_EQ(isChecked(w, kIdFootFree), c.footFreeAtLoad);
        EXPECT_EQ(textOf(GetDlgItem(w, kIdHeadText)), c.headIn);
        EXPECT_EQ(textOf(GetDlgItem(w, kIdFootText)), c.footIn);
        const std::vector<std::string> buttons = childTexts(w, "Button");
        for (const char* t : {"Kopfzeile", "Fu\xdfzeile", "&Standard", "&Frei", "&OK", "&Abbrechen"})
          EXPECT_NE(std::find(buttons.begin(), buttons.end(), t), buttons.end()) << t;
        // OK must carry the default push button style, so that Enter confirms the dialog.
        EXPECT_NE(GetWindowLongA(GetDlgItem(w, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
        // Texts are typed before any option is clicked. A typed blank footer with the free option
        // still stores nothing, because it trims to empty.
        if (c.headText) SetWindowTextA(GetDlgItem(w, kIdHeadText), c.headText);
        if (c.footText) SetWindowTextA(GetDlgItem(w, kIdFootText), c.footText);
        if (c.headChoice) click(w, c.headChoice);
        if (c.footChoice) click(w, c.footChoice);
        pressButton(w, c.ok ? IDOK : IDCANCEL);
      });
      // The two strings are edited in place, and the result tells whether OK was pressed.
      ok = editHeadlineAndFooter(nullptr, head, foot);
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(head, c.headOut);
    EXPECT_EQ(foot, c.footOut);
  }
}

// The dialog reached from the preview: its patterns reach the page and the saved profile.
TEST_F(PreviewWindowTest, HeadlineDialogFromThePreviewChangesThePages) {
  setup_.mode = PreviewMode::EditProfile;
  // The preview is stored at the screen's top-left corner, so a dialog centred on its owner would
  // fail the centring check below.
  writeIni("0,0,0,780,560");
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Standard]");
      ASSERT_TRUE(w);
      pressButton(w, kIdConfigFH);
      HWND dlg = waitForWindow("Kopf- und Fu\xdfzeile konfigurieren");
      ASSERT_TRUE(dlg);
      EXPECT_EQ(GetWindow(dlg, GW_OWNER), w);
      // centred on the screen, not on the preview standing at the left
      RECT r;
      const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
      GetWindowRect(dlg, &r);
      // Centring can happen after the dialog first appears, so the horizontal middle is polled
      // before both axes are checked.
      for (int i = 0; i < 50 && std::abs((r.left + r.right) / 2 - sw / 2) > 2; ++i) Sleep(20), GetWindowRect(dlg, &r);
      EXPECT_LE(std::abs((r.left + r.right) / 2 - sw / 2), 2);
      EXPECT_LE(std::abs((r.top + r.bottom) / 2 - sh / 2), 2);
      SetWindowTextA(GetDlgItem(dlg, kIdFootText), "Blatt <$Page> - <$Subject>");
      click(dlg, kIdFootFree);
      pressButton(dlg, IDOK);
      // Waits up to 100 × 20 ms for the dialog to close before the page is rendered again.
      for (int i = 0; i < 100 && IsWindowVisible(dlg); ++i) Sleep(20);
      const std::string page = pageText(GetDlgItem(w, kIdView), 0);
      // The placeholders are filled with the page number and the sample mail's subject.
      EXPECT_NE(page.find("Blatt 1 - Einladung zum Sommerfest"), std::string::npos) << page;
      pressButton(w, kIdSave);
    });
    showPreview(nullptr, setup_);
  }
  // Save writes the untrimmed pattern exactly as typed, because it had no outer blanks.
  EXPECT_EQ(profileOnDisk("Standard").footerCaption, "Blatt <$Page> - <$Subject>");
}

// "S&eite einrichten": the system's page set-up over the preview; confirming it unchanged keeps the
// margins as the profile holds them. Without any printer the preview says so instead.
TEST_F(PreviewWindowTest, PageSetupConfirmedUnchangedKeepsTheMargins) {
  // Non-round margins make any conversion loss in the set-up round trip show up in the float
  // comparisons below.
  PrintProfile p;
  p.left = 2.5f;
  p.top = 1.75f;
  p.right = 2.0f;
  p.bottom = 3.1f;
  writeProfile("Brief", p);
  setup_.mode = PreviewMode::EditProfile;
  setup_.profileName = "Brief";
  char printer[256] = {};
  DWORD size = sizeof printer;
  // Without a default printer, the margins button reports an error through the message hook
  // instead of opening the page set-up. The driver then waits for that question.
  const bool anyPrinter = GetDefaultPrinterA(printer, &size) != 0;
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Brief]");
      ASSERT_TRUE(w);
      pressButton(w, kIdMargins);
      if (anyPrinter) {
        HWND dlg = nullptr;
        // The system dialog is found as the preview's last active popup that is visible and is not
        // the preview itself, polled for up to 250 × 20 ms.
        for (int i = 0; i < 250 && !dlg; ++i) {
          Sleep(20);
          HWND found = GetLastActivePopup(w);
          if (found != w && IsWindowVisible(found)) dlg = found;
        }
        ASSERT_TRUE(dlg) << "no page set-up dialog";
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), w);
        pressButton(dlg, IDOK);
        // The window is checked before its visibility, because the closed dialog may already be
        // destroyed.
        for (int i = 0; i < 250 && IsWindow(dlg) && IsWindowVisible(dlg); ++i) Sleep(20);
      } else {
        for (int i = 0; i < 250 && questions_.empty(); ++i) Sleep(20);
      }
      pressButton(w, kIdSave);
    });
    showPreview(nullptr, setup_);
  }
  if (!anyPrinter) {
    ASSERT_FALSE(questions_.empty());
    EXPECT_EQ(questions_[0], "Fehler beim Einrichten des Druckers.\r\n(Kein Drucker verf\xfcgbar.)");
  } else {
    EXPECT_TRUE(questions_.empty());
  }
  // In both branches the stored margins must come back exactly as they were written.
  const PrintProfile after = profileOnDisk("Brief");
  EXPECT_FLOAT_EQ(after.left, 2.5f);
  EXPECT_FLOAT_EQ(after.top, 1.75f);
  EXPECT_FLOAT_EQ(after.right, 2.0f);
  EXPECT_FLOAT_EQ(after.bottom, 3.1f);
}

// a face this system has, so that the font dialog finds it
PrintProfile withInstalledFace() {
  // Bold, italic, a size of 11 and a non-default colour let the round trip show that none of them
  // is lost.
  PrintProfile p;
  p.font.name = "DejaVu Sans";
  p.font.size = 11;
  p.font.bold = true;
  p.font.italic = true;
  p.font.color = 0x800000;
  return p;
}

// The system's dialogs of "&Drucker einrichten" and "S&chrift", confirmed as they open: the
// printer set-up names the printer in the profile, the font comes back as it went in.
TEST_F(PreviewWindowTest, PrinterAndFontDialogsConfirmedAsTheyOpen) {
  char printer[256] = {};
  DWORD size = sizeof printer;
  // Both dialogs are only checked with a default printer present, so the test is skipped without
  // one.
  if (!GetDefaultPrinterA(printer, &size)) GTEST_SKIP() << "no printer in this Wine prefix";
  struct Case {
    int button;
    std::function<void(const PrintProfile&)> check;
  } cases[] = {
      {kIdPrinter, [&](const PrintProfile& p) { EXPECT_EQ(p.printer, printer); EXPECT_EQ(p.font, withInstalledFace().font); }},
      {kIdFont, [&](const PrintProfile& p) { EXPECT_EQ(p.printer, ""); EXPECT_EQ(p.font, withInstalledFace().font); }},
  };
  setup_.mode = PreviewMode::EditProfile;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The profile is rewritten before each case, so the font case starts with no printer stored by
    // the printer case.
    writeProfile("Standard", withInstalledFace());
    {
      Driver d([&] {
        HWND w = waitForWindow(kEditCaptionOf + "Standard]");
        ASSERT_TRUE(w);
        pressButton(w, c.button);
        HWND dlg = nullptr;
        for (int i = 0; i < 250 && !dlg; ++i) {
          Sleep(20);
          HWND found = GetLastActivePopup(w);
          if (found != w && IsWindowVisible(found)) dlg = found;
        }
        ASSERT_TRUE(dlg) << "no dialog";
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), w);
        pressButton(dlg, IDOK);
        for (int i = 0; i < 250 && IsWindow(dlg) && IsWindowVisible(dlg); ++i) Sleep(20);
        pressButton(w, kIdSave);
      });
      showPreview(nullptr, setup_);
    }
    // Confirming the printer set-up stores the default printer's name, and in both cases the font
    // comes back unchanged.
    c.check(profileOnDisk("Standard"));
  }
}

std::string longBody() {
  std::string body;
  // Gives 200 lines, with every 25th line lengthened so that it wraps at the margin. This is
  // enough body for at least four pages.
  for (int i = 1; i <= 200; ++i) {
    body += "Zeile " + std::to_string(i) + ": Gr\xfc\xdf" "e aus M\xfcnchen, und diese Zeile ist lang genug";
    if (i % 25 == 0)
      body += ", damit sie am Rand umbricht und nicht abgeschnitten wird, wie es beim Drucken sein soll";
    body += "\r\n";
  }
  return body;
}

TEST_F(PreviewWindowTest, PageNavigationStaysWithinTheDocument) {
  testing::Job job;
  job.body = longBody();
  writeJobFile("LANG.PPF", job);
  setup_.mode = PreviewMode::Preview;
  Driver d([&] {
    HWND w = waitForWindow(" Vorschau [Standard]");
    ASSERT_TRUE(w);
    HWND view = GetDlgItem(w, kIdView);
    // Pages are counted from 0, so the last index is the count minus one.
    const int last = static_cast<int>(SendMessageA(view, kViewPageCount, 0, 0)) - 1;
    ASSERT_GE(last, 3);
    // "Previous" on the first page and "next" on the last page leave the page where it is.
    struct Step {
      int button, page;
    } steps[] = {{kIdPrevPage, 0}, {kIdNextPage, 1}, {kIdNextPage, 2},     {kIdLastPage, last},
                 {kIdNextPage, last}, {kIdPrevPage, last - 1}, {kIdFirstPage, 0}};
    EXPECT_EQ(SendMessageA(view, kViewCurrentPage, 0, 0), 0);
    for (const auto& s : steps) {
      SendMessageA(GetDlgItem(view, s.button), BM_CLICK, 0, 0);
      EXPECT_EQ(SendMessageA(view, kViewCurrentPage, 0, 0), s.page) << s.button;
    }
    // the zoom: a whole page fits, the page width scrolls
    struct ZoomCase {
      int zoom;
      bool scrolls;
    } zooms[] = {{kIdZoomWidth, true}, {kIdZoomPage, false}, {kIdZoomTwo, false}, {kIdZoomThumb, false}, {kIdZoomWidth, true}};
    for (const auto& z : zooms) {
      // The zoom is sent as a view command. Page width makes the page taller than the view and so
      // scrollable. The other zooms fit, so nMax stays below nPage and a page-down cannot move.
      SendMessageA(view, WM_COMMAND, static_cast<WPARAM>(z.zoom), 0);
      // SIF_ALL asks for range, page size and position in one call.
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(view, SB_VERT, &si);
      EXPECT_EQ(si.nMax >= static_cast<int>(si.nPage), z.scrolls) << z.zoom << ": " << si.nMax << " " << si.nPage;
      EXPECT_EQ(si.nPos, 0);
      SendMessageA(view, WM_VSCROLL, SB_PAGEDOWN, 0);
      GetScrollInfo(view, SB_VERT, &si);
      EXPECT_EQ(si.nPos > 0, z.scrolls) << z.zoom;
    }
    SendMessageA(view, WM_COMMAND, kIdZoomPage, 0);
    // a new rendering starts at page 1 again
    SendMessageA(GetDlgItem(view, kIdLastPage), BM_CLICK, 0, 0);
    // After jumping to the last page, double spacing renders again, returns to page 0 and needs
    // more pages than single spacing did.
    choose(w, kIdLineSpace, 3);
    EXPECT_EQ(SendMessageA(view, kViewCurrentPage, 0, 0), 0);
    EXPECT_GT(SendMessageA(view, kViewPageCount, 0, 0), last + 1) << "double spacing takes more pages";
    pressButton(w, kIdCancel);
  });
  showPreview(nullptr, setup_);
}

// Fonts a page's metafile creates, by weight and slant.
int CALLBACK collectFonts(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM out) {
  // Only font creations are collected, in record order, so the first entry is the first font the
  // page creates.
  if (rec->iType == EMR_EXTCREATEFONTINDIRECTW)
    reinterpret_cast<std::vector<LOGFONTW>*>(out)->push_back(
        reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(rec)->elfw.elfLogFont);
  return 1;
}

// The HTML body carries bold, italic, underline, strike, subscript and superscript. Each styled
// span must become a text record of its own, and the created fonts must between them show every
// style and a smaller size.
TEST_F(PreviewWindowTest, ScreenshotOfAnHtmlMailWithItsStyles) {
  ASSERT_TRUE(drawCaptionsOf("print_window_tests.exe"));
  testing::Job job;
  job.header = "From: Anna Berg <anna@berg.de>\r\nTo: max@example.de\r\nSubject: Stile\r\n"
               "Date: Sat, 5 Jul 2003 09:00:00 +0200\r\n";
  job.bodyKind = 4;
  job.body = "<p>Treffen am <b>14. M\xe4rz</b> um <i>zehn Uhr</i>, <u>bitte</u> <strike>nicht</strike> p\xfcnktlich.</p>"
             "<p>Wasser ist H<sub>2</sub>O, die Fl\xe4" "che 5 m<sup>2</sup>.</p>";
  writeJobFile("STILE.PPF", job);
  writeIni("0,40,30,940,700");
  PrintProfile p;
  p.font.size = 12;
  // The profile forces the HTML path, so the tags become runs rather than literal text.
  p.alwaysAsText = false;  // through the HTML walk
  writeProfile("Standard", p);
  setup_.mode = PreviewMode::Preview;
  Driver d([&] {
    HWND w = waitForWindow(" Vorschau [Standard]");
    ASSERT_TRUE(w);
    HWND view = GetDlgItem(w, kIdView);
    const std::string text = pageText(view, 0);
    // Each record is followed by a newline in the collected text, so finding a run plus a newline
    // proves it was drawn as a separate record.
    for (const char* run : {"Treffen am ", "14. M\xe4rz", " um ", "zehn Uhr", "bitte", "nicht", "Wasser ist H", "2", "O, die Fl\xe4" "che 5 m"})
      EXPECT_NE(text.find(std::string(run) + "\n"), std::string::npos) << run << " in\n" << text;
    auto emf = reinterpret_cast<HENHMETAFILE>(SendMessageA(view, kViewPageMetafile, 0, 0));
    ASSERT_TRUE(emf);
    std::vector<LOGFONTW> fonts;
    EnumEnhMetaFile(nullptr, emf, &collectFonts, &fonts, nullptr);
    DeleteEnhMetaFile(emf);
    bool bold = false, italic = false, underline = false, strike = false, smaller = false;
    for (const auto& f : fonts) {
      bold = bold || f.lfWeight >= FW_BOLD;
      italic = italic || f.lfItalic;
      underline = underline || f.lfUnderline;
      strike = strike || f.lfStrikeOut;
      // The first font created is the reference size, against which the subscript and superscript
      // fonts must be smaller.
      smaller = smaller || std::abs(f.lfHeight) < std::abs(fonts.front().lfHeight);
    }
    EXPECT_TRUE(bold && italic && underline && strike && smaller);
    SendMessageA(view, WM_COMMAND, kIdZoomWidth, 0);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    EXPECT_TRUE(saveScreenshot("print_preview_html_styles"));
    pressButton(w, kIdCancel);
  });
  showPreview(nullptr, setup_);
}

TEST_F(PreviewWindowTest, ScreenshotsOfLongMailPagesAndProfileEditor) {
  ASSERT_TRUE(drawCaptionsOf("print_window_tests.exe"));
  testing::Job job;
  job.header = "From: Anna Berg <anna@berg.de>\r\nTo: max@example.de\r\nSubject: Ein langer Brief\r\n"
               "Date: Fri, 4 Jul 2003 10:15:00 +0200\r\n";
  job.body = longBody();
  // The two attachment names appear in the screenshot of the long mail.
  job.attachments = {{"BERICHT.PDF", "", "", "", "", false}, {"FOTO.JPG", "", "", "", "", false}};
  writeJobFile("LANG.PPF", job);
  testing::Job note;
  note.header = "From: Bernd Kurz <bk@example.de>\r\nSubject: Kurz notiert\r\n";
  writeJobFile("KURZ.PPF", note);
  writeIni("0,40,30,940,700");
  setup_.mode = PreviewMode::Preview;
  {
    Driver d([&] {
      HWND w = waitForWindow(" Vorschau [Standard]");
      ASSERT_TRUE(w);
      HWND view = GetDlgItem(w, kIdView);
      // the long mail, whichever of the two is listed first
      if (pageText(view, 0).find("Kurz notiert") != std::string::npos)
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(kIdMailNext, BN_CLICKED), 0);
      // The long mail must be on screen before its page count and its second page are read.
      EXPECT_NE(pageText(view, 0).find("Ein langer Brief"), std::string::npos);
      Sleep(300);
      const int pages = static_cast<int>(SendMessageA(view, kViewPageCount, 0, 0));
      EXPECT_GE(pages, 4);
      const std::string second = pageText(view, 1);
      // The footer of the second page carries that page's number.
      EXPECT_NE(second.find("Seite 2"), std::string::npos) << second;
      EXPECT_TRUE(saveScreenshot("print_preview_page1"));
      SendMessageA(view, WM_COMMAND, kIdNextPage, 0);
      EXPECT_EQ(SendMessageA(view, kViewCurrentPage, 0, 0), 1);
      RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Sleep(300);
      EXPECT_TRUE(saveScreenshot("print_preview_page2"));
      // the zoom menu, photographed open, then closed with Esc
      PostMessageA(view, WM_COMMAND, kIdZoom, 0);
      // The zoom menu is posted, so it opens later. The visible window of the system menu class
      // #32768 is polled for up to 250 × 20 ms.
      HWND menu = nullptr;
      for (int i = 0; i < 250 && !menu; ++i) {
        Sleep(20);
        menu = FindWindowA("#32768", nullptr);
        if (menu && !IsWindowVisible(menu)) menu = nullptr;
      }
      ASSERT_TRUE(menu) << "no zoom menu";
      // MN_GETHMENU gives the menu behind the popup window, so its item texts can be read by
      // position.
      auto items = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
      ASSERT_TRUE(items);
      std::vector<std::string> texts;
      for (int i = 0; i < GetMenuItemCount(items); ++i) {
        char t[64] = {};
        GetMenuStringA(items, static_cast<UINT>(i), t, sizeof t, MF_BYPOSITION);
        texts.push_back(t);
      }
      EXPECT_EQ(texts, (std::vector<std::string>{"Ganze &Seite", "Seiten&breite", "&Zwei Seiten", "&Thumbnail"}));
      Sleep(200);
      EXPECT_TRUE(saveScreenshot("print_preview_zoom_menu"));
      // Escape closes the open menu before the next zoom is sent directly as a command.
      PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
      for (int i = 0; i < 250 && IsWindowVisible(menu); ++i) Sleep(20);
      SendMessageA(view, WM_COMMAND, kIdZoomTwo, 0);
      RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Sleep(300);
      EXPECT_TRUE(saveScreenshot("print_preview_two_pages"));
      SendMessageA(view, WM_COMMAND, kIdZoomWidth, 0);
      RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Sleep(300);
      EXPECT_TRUE(saveScreenshot("print_preview_page_width"));
      pressButton(w, kIdCancel);
    });
    showPreview(nullptr, setup_);
  }
  // A second run in editing mode photographs the profile editor and the headline dialog, which is
  // then cancelled.
  setup_.mode = PreviewMode::EditProfile;
  {
    Driver d([&] {
      HWND w = waitForWindow(kEditCaptionOf + "Standard]");
      ASSERT_TRUE(w);
      Sleep(300);
      EXPECT_TRUE(saveScreenshot("print_profile_editor"));
      pressButton(w, kIdConfigFH);
      HWND dlg = waitForWindow("Kopf- und Fu\xdfzeile konfigurieren");
      ASSERT_TRUE(dlg);
      Sleep(300);
      EXPECT_TRUE(saveScreenshot("print_headline_dialog"));
      pressButton(dlg, IDCANCEL);
      for (int i = 0; i < 100 && IsWindowVisible(dlg); ++i) Sleep(20);
      pressButton(w, kIdCancel);
    });
    showPreview(nullptr, setup_);
  }
}

}  // namespace
}  // namespace ql::print
