/*
 * Implements Memora's modal dialogs on classes::ModalForm: a date and time chooser, the new or
 * edit appointment form, and the options form. Each dialog builds its controls in run, blocks in
 * runModal, and returns an ok_ flag that only its OK path sets. AppointmentDialog fills its
 * controls from a FormInput (formInputOf for an edited appointment, the default time otherwise).
 * It opens DateDialog for the one-time or yearly date and, on OK, reads the controls back into a
 * FormInput for buildAppointment to check. OptionsDialog writes into the caller's MemoraSettings
 * only after its own checks pass.
 */
#include "reminder/memora_dialogs_win.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/text.h"
#include "classes/modal_form_win.h"
#include "reminder/appointment_form.h"
#include "reminder/calendar.h"
#include "reminder/date_display.h"
#include "reminder/memora_texts.h"
#include "win/file_dialog_win.h"

namespace ql::reminder {
namespace {

// Formats with wsprintfA into a buffer of 8 bytes.
std::string twoDigits(int v) {
  char b[8];
  wsprintfA(b, "%02d", v);
  return b;
}

class Form : public classes::ModalForm {
 protected:
  // Gives "00" up to count - 1 as the items of the hour (24) and minute (60) lists, so an item's
  // index equals its value.
  static std::vector<std::string> numbers(int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(twoDigits(i));
    return v;
  }
};

// ---- date and time ----

enum DateId { kIdCalendar = 100, kIdHour, kIdMinute };

// Edits a "yyyymmddhhmmss" date through a month calendar and hour and minute combos. The caller's
// string is written only on OK, and dayOnly_ switches the caption to the yearly "dd. MMMM - hh:mm"
// form.
class DateDialog : public Form {
 public:
  DateDialog(std::string& dateStr, bool dayOnly, const MemoraSettings& s, const Clock& clock)
      : date_(dateStr), dayOnly_(dayOnly), format_(s.dateShowFormat), today_(clock.now()) {
    // When the incoming text is no date, the dialog starts at the clock's present day with the
    // default time. defaultTimeValue gives "hhmm" or empty, so substr(0, 2) and substr(2) are the
    // hour and minute, and an empty value falls back to 08:00.
    auto t = parseTime14(dateStr);
    if (!t) {
      t = clock.now();
      const std::string def = defaultTimeValue(s.defaultTime);
      t->hour = def.empty() ? 8 : static_cast<int>(toInt(def.substr(0, 2)));
      t->minute = def.empty() ? 0 : static_cast<int>(toInt(def.substr(2)));
    }
    t_ = *t;
    // With the seconds at zero, the text written on OK ends in "00".
    t_.second = 0;
  }

  bool run(HWND owner) {
    if (!createForm(owner, "", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME)) return false;
    HWND cal = addControl(MONTHCAL_CLASSA, "", WS_TABSTOP, kIdCalendar, 8, 8, 220, 160);
    RECT min{};
    // The calendar is created at 220x160 and then grown to at least its minimum required size
    // (never below 220x150). Every control below it and the right-aligned buttons are placed from
    // ch and cw.
    MonthCal_GetMinReqRect(cal, &min);
    const int cw = std::max<int>(220, min.right), ch = std::max<int>(150, min.bottom);
    MoveWindow(cal, 8, 8, cw, ch, FALSE);
    SendMessageA(cal, MCM_SETFIRSTDAYOFWEEK, 0, 0);  // Monday
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t_.year);
    st.wMonth = static_cast<WORD>(t_.month);
    st.wDay = static_cast<WORD>(t_.day);
    MonthCal_SetCurSel(cal, &st);
    SYSTEMTIME today{};  // the program's present moment, which may differ from the system's
    today.wYear = static_cast<WORD>(today_.year);
    today.wMonth = static_cast<WORD>(today_.month);
    today.wDay = static_cast<WORD>(today_.day);
    MonthCal_SetToday(cal, &today);
    const int y = ch + 16;
    addControl("Static", memoraText(kTime), 0, 0, 8, y + 3, 60, 18);
    combo(kIdHour, 72, y, 48, numbers(24), true);
    combo(kIdMinute, 126, y, 48, numbers(60), true);
    setText(kIdHour, twoDigits(t_.hour));
    setText(kIdMinute, twoDigits(t_.minute));
    const int by = y + 34;
    addControl("Button", memoraText(kOk), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, cw + 8 - 172, by, 84, 24);
    addControl("Button", memoraText(kCancel), WS_TABSTOP, IDCANCEL, cw + 8 - 84, by, 84, 24);
    sizeClient(cw + 16, by + 32);
    // Sets the caption once before the loop starts, so it shows the first date and time even if
    // nothing is changed.
    showCaption();
    runModal(cal);
    return ok_;
  }

 private:
  void showCaption() {
    const std::string c = dayOnly_ ? yearlyDate(t_) : displayDate(t_, format_);
    SetWindowTextA(hwnd(), c.c_str());
  }
  // A typed hour above 23 or minute above 59 beeps and becomes "00".
  void timeTyped(int id, int limit, int& field) {
    // Empty text leaves the field as it was. A value from 0 to the limit is taken, and the caption
    // is updated in every case.
    const std::string t = trim(textOf(id));
    const long long v = toInt(t, -1);
    if (!t.empty() && (v < 0 || v > limit)) {
      MessageBeep(MB_OK);
      setText(id, "00");
      field = 0;
    } else if (v >= 0) {
      field = static_cast<int>(v);
    }
    showCaption();
  }
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY) {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      // Only the start of the calendar's selection is used. The hour and minute in t_ stay as they
      // are, so changing the day keeps the chosen time.
      if (n->idFrom == kIdCalendar && (n->code == MCN_SELCHANGE || n->code == MCN_SELECT)) {
        const auto* sel = reinterpret_cast<const NMSELCHANGE*>(lParam);
        t_.year = sel->stSelStart.wYear;
        t_.month = sel->stSelStart.wMonth;
        t_.day = sel->stSelStart.wDay;
        showCaption();
      }
      return 0;
    }
    if (msg == WM_COMMAND) {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kIdHour && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
        // During CBN_SELCHANGE the edit box still holds the old text, so the chosen index is
        // written as text first. The index equals the value because numbers() lists from 00
        // upward.
        if (code == CBN_SELCHANGE) setText(kIdHour, twoDigits(comboIndex(kIdHour)));
        timeTyped(kIdHour, 23, t_.hour);
      }
      if (id == kIdMinute && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
        if (code == CBN_SELCHANGE) setText(kIdMinute, twoDigits(comboIndex(kIdMinute)));
        timeTyped(kIdMinute, 59, t_.minute);
      }
      if (id == IDOK) {
        // Only OK writes date_, so Cancel and closing the window leave the caller's string
        // unchanged.
        date_ = timeText14(t_);
        ok_ = true;
        close();
      }
      if (id == IDCANCEL) close();
      return 0;
    }
    if (msg == WM_CLOSE) {
      close();
      return 0;
    }
    return ModalForm::onMessage(msg, wParam, lParam);
  }

  // Refers to the caller's string, which must outlive the dialog.
  std::string& date_;
  bool dayOnly_;
  int format_;
  // The Clock's moment, shown as the calendar's "today"; it can differ from the system date.
  LocalTime today_;
  LocalTime t_;
  bool ok_ = false;
};

// ---- new or edit appointment ----

enum AddId {
  // The order of these ids matters: showPage shows kIdOneTime through kIdRepeatLabel on the date
  // tab and kIdMessageLabel through kIdActionText on the extras tab. A new control needs an id
  // inside the range of its page.
  kIdTitle = 100,
  kIdTab,
  kIdOneTime,
  kIdOneTimeDate,
  kIdYearly,
  kIdYearlyDate,
  kIdEvery,
  kIdEveryN,
  kIdUnit,
  kIdAt,
  kIdEveryHour,
  kIdEveryMinute,
  kIdRepeat,
  kIdRepeatLabel,
  kIdMessageLabel,
  kIdMessage,
  kIdActionLabel,
  kIdAction,
  kIdActionText,
};

// Collects the input for a new or edited appointment over two tab pages and, on OK, gives the
// Appointment that buildAppointment makes from it.
class AppointmentDialog : public Form {
 public:
  AppointmentDialog(const MemoraSettings& s, const Clock& clock, const Appointment* editing, const MessageShower& m)
      : settings_(s), clock_(clock), editing_(editing), message_(m) {}

  bool run(HWND owner, Appointment& out) {
    const std::string caption = memoraText(editing_ ? kEditTitle : kNewTitle);
    if (!createForm(owner, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME)) return false;
    build();
    FormInput in;
    if (editing_) {
      in = formInputOf(*editing_, clock_.now());
    } else {
      const std::string def = defaultTimeValue(settings_.defaultTime);
      in.hour = def.empty() ? "08" : def.substr(0, 2);
      in.minute = def.empty() ? "00" : def.substr(2);
    }
    // An edited appointment whose FormInput has no hour also gets the default time; an empty
    // default gives 08:00.
    if (in.hour.empty()) {
      const std::string def = defaultTimeValue(settings_.defaultTime);
      in.hour = def.empty() ? "08" : def.substr(0, 2);
      in.minute = def.empty() ? "00" : def.substr(2);
    }
    show(in);
    sizeClient(448, 290);
    runModal(item(kIdTitle));
    // `out` is written only on OK.
    if (ok_) out = result_;
    return ok_;
  }

 private:
  void build() {
    addControl("Static", memoraText(kTitleLabel), 0, 0, 8, 11, 40, 18);
    HWND title = addControl("Edit", "", ES_AUTOHSCROLL | WS_TABSTOP, kIdTitle, 52, 8, 388, 21, WS_EX_CLIENTEDGE);
    SendMessageA(title, EM_SETLIMITTEXT, kMaxTextLength, 0);
    HWND tab = addControl(WC_TABCONTROLA, "", WS_TABSTOP | WS_CLIPSIBLINGS, kIdTab, 8, 38, 432, 206);
    // Inserts the date tab at index 0 and the extras tab at 1. text.data() gives the non-const
    // char* that TCITEMA needs, and it stays valid through the send.
    for (int t : {kTabDate, kTabExtras}) {
      std::string text = memoraText(t);
      TCITEMA ti{};
      ti.mask = TCIF_TEXT;
      ti.pszText = text.data();
      SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(t == kTabDate ? 0 : 1), reinterpret_cast<LPARAM>(&ti));
    }
    const DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
    // WS_GROUP on the first option starts the group that the three auto radio buttons share.
    addControl("Button", memoraText(kOptOneTime), radio | WS_GROUP, kIdOneTime, 20, 76, 160, 20);
    addControl("Button", memoraText(kChooseDate), WS_TABSTOP, kIdOneTimeDate, 186, 74, 244, 24);
    addControl("Button", memoraText(kOptYearly), radio, kIdYearly, 20, 108, 160, 20);
    addControl("Button", memoraText(kChooseDate), WS_TABSTOP, kIdYearlyDate, 186, 106, 244, 24);
    addControl("Button", memoraText(kOptEvery), radio, kIdEvery, 20, 142, 160, 20);
    // ES_NUMBER allows only digits, and the limit of 3 keeps n at 999 or less.
    HWND n = addControl("Edit", "", ES_NUMBER | WS_TABSTOP, kIdEveryN, 186, 141, 34, 21, WS_EX_CLIENTEDGE);
    SendMessageA(n, EM_SETLIMITTEXT, 3, 0);
    // The units are listed in RuleUnit order, so the list index + 1 is the unit number; show, read
    // and enableChoice all depend on this.
    combo(kIdUnit, 224, 141, 92,
          {memoraText(kUnitMinutesText), memoraText(kUnitHoursText), memoraText(kUnitDaysText),
           memoraText(kUnitWeekdayText), memoraText(kUnitMonthDayText)});
    addControl("Static", memoraText(kAt), 0, kIdAt, 320, 144, 24, 18);
    combo(kIdEveryHour, 344, 141, 42, numbers(24));
    combo(kIdEveryMinute, 390, 141, 42, numbers(60));
    HWND repeat = addControl("Edit", "", ES_NUMBER | WS_TABSTOP, kIdRepeat, 186, 182, 34, 21, WS_EX_CLIENTEDGE);
    SendMessageA(repeat, EM_SETLIMITTEXT, 3, 0);
    addControl("Static", memoraText(kRepeatTimes), 0, kIdRepeatLabel, 226, 185, 150, 18);

    // The extras page's controls sit on the same area as the date page's; only showPage's hiding
    // keeps them apart.
    addControl("Static", memoraText(kExtraMessage), 0, kIdMessageLabel, 20, 70, 300, 18);
    HWND message = addControl("Edit", "", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP,
                              kIdMessage, 20, 88, 410, 84, WS_EX_CLIENTEDGE);
    SendMessageA(message, EM_SETLIMITTEXT, kMaxTextLength, 0);
    addControl("Static", memoraText(kExtraAction), 0, kIdActionLabel, 20, 182, 300, 18);
    combo(kIdAction, 20, 200, 150,
          {memoraText(kActionNoneText), memoraText(kActionMailText), memoraText(kActionWebText),
           memoraText(kActionProgramText)});
    HWND action =
        addControl("Edit", "", ES_AUTOHSCROLL | WS_TABSTOP, kIdActionText, 176, 200, 254, 21, WS_EX_CLIENTEDGE);
    SendMessageA(action, EM_SETLIMITTEXT, kMaxTextLength, 0);

    addControl("Button", memoraText(kOk), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 268, 256, 84, 26);
    addControl("Button", memoraText(kCancel), WS_TABSTOP, IDCANCEL, 356, 256, 84, 26);
    showPage(0);
  }

  void showPage(int page) {
    TabCtrl_SetCurSel(item(kIdTab), page);
    for (int id = kIdOneTime; id <= kIdRepeatLabel; ++id) ShowWindow(item(id), page == 0 ? SW_SHOW : SW_HIDE);
    for (int id = kIdMessageLabel; id <= kIdActionText; ++id) ShowWindow(item(id), page == 1 ? SW_SHOW : SW_HIDE);
    // The loop above has just shown the time controls, so enableChoice runs again to hide them
    // when the unit has no time of day.
    if (page == 0) enableChoice();
  }

  FormChoice choice() const {
    if (checked(kIdYearly)) return FormChoice::Yearly;
    if (checked(kIdEvery)) return FormChoice::Every;
    return FormChoice::OneTime;
  }

  // Only the chosen option's controls are enabled; the time lists only for days and longer.
  void enableChoice() {
    const FormChoice c = choice();
    EnableWindow(item(kIdOneTimeDate), c == FormChoice::OneTime);
    EnableWindow(item(kIdYearlyDate), c == FormChoice::Yearly);
    for (int id : {kIdEveryN, kIdUnit}) EnableWindow(item(id), c == FormChoice::Every);
    // The index + 1 is the unit, so only days, weekday and month day (3 to 5) show the hour and
    // minute lists.
    const bool withTime = comboIndex(kIdUnit) + 1 >= 3;
    for (int id : {kIdAt, kIdEveryHour, kIdEveryMinute}) {
      // Also tied to the current tab, so changing the unit or option never shows these controls
      // over the extras page.
      const bool visible = withTime && TabCtrl_GetCurSel(item(kIdTab)) == 0;
      ShowWindow(item(id), visible ? SW_SHOW : SW_HIDE);
      EnableWindow(item(id), c == FormChoice::Every);
    }
    // The repeat count applies to yearly and every-n appointments, not to one-time ones.
    for (int id : {kIdRepeat, kIdRepeatLabel}) EnableWindow(item(id), c != FormChoice::OneTime);
  }

  void showDates() {
    setText(kIdOneTimeDate,
            oneTimeDate_.empty() ? memoraText(kChooseDate) : displayDate(oneTimeDate_, settings_.dateShowFormat));
    auto y = parseTime14(yearlyDate_);
    setText(kIdYearlyDate, y ? yearlyDate(*y) : memoraText(kChooseDate));
  }

  void show(const FormInput& in) {
    setText(kIdTitle, in.title);
    setChecked(kIdOneTime, in.choice == FormChoice::OneTime);
    setChecked(kIdYearly, in.choice == FormChoice::Yearly);
    setChecked(kIdEvery, in.choice == FormChoice::Every);
    oneTimeDate_ = in.oneTimeDate;
    yearlyDate_ = in.yearlyDate;
    showDates();
    setText(kIdEveryN, in.everyN);
    // The unit number is turned back into its list index; toInt's fallbacks give 08 and 00 for a
    // missing hour or minute.
    setComboIndex(kIdUnit, in.unit - 1);
    setComboIndex(kIdEveryHour, static_cast<int>(toInt(in.hour, 8)));
    setComboIndex(kIdEveryMinute, static_cast<int>(toInt(in.minute, 0)));
    setText(kIdRepeat, in.repeat);
    setText(kIdMessage, in.message);
    setComboIndex(kIdAction, in.action);
    setText(kIdActionText, in.actionParameter);
    enableChoice();
  }

  FormInput read() const {
    FormInput in;
    in.title = textOf(kIdTitle);
    in.message = textOf(kIdMessage);
    // With no action chosen, the index is stored as 0, the first entry.
    in.action = std::max(0, comboIndex(kIdAction));
    in.actionParameter = textOf(kIdActionText);
    in.choice = choice();
    in.oneTimeDate = oneTimeDate_;
    in.yearlyDate = yearlyDate_;
    in.everyN = textOf(kIdEveryN);
    in.unit = comboIndex(kIdUnit) + 1;
    in.hour = textOf(kIdEveryHour);
    in.minute = textOf(kIdEveryMinute);
    in.repeat = textOf(kIdRepeat);
    return in;
  }

  void chooseDate(bool yearly) {
    // The chooser works on a copy, so a cancelled DateDialog keeps the stored date; the button
    // texts are refreshed either way.
    std::string& date = yearly ? yearlyDate_ : oneTimeDate_;
    std::string chosen = date;
    DateDialog d(chosen, yearly, settings_, clock_);
    if (d.run(hwnd())) date = chosen;
    showDates();
  }

  void accept() {
    // A non-zero r.message is the number of the text to show, and r.focus names the control to
    // fix.
    const FormResult r = buildAppointment(read(), clock_.now(), editing_);
    if (r.message) {
      message_(r.message, MB_OK | MB_ICONEXCLAMATION, hwnd());
      // Switches to the date tab first, because every possible focus target is on that page.
      showPage(0);
      const int focus = r.focus == FormFocus::OneTimeDate  ? kIdOneTimeDate
                        : r.focus == FormFocus::YearlyDate ? kIdYearlyDate
                        : r.focus == FormFocus::EveryN     ? kIdEveryN
                        : r.focus == FormFocus::Repeat     ? kIdRepeat
                                                           : kIdEveryHour;
      SetFocus(item(focus));
      return;
    }
    result_ = r.appointment;
    ok_ = true;
    close();
  }

  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN) {
      // labels and option buttons on the tab's page take the page's own background
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      const int onPage[] = {kIdOneTime, kIdYearly, kIdEvery, kIdAt, kIdRepeatLabel, kIdMessageLabel, kIdActionLabel};
      if (std::find(std::begin(onPage), std::end(onPage), id) != std::end(onPage)) {
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
    }
    if (msg == WM_NOTIFY) {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      // TCN_SELCHANGE arrives after the change, so GetCurSel already gives the new page.
      if (n->idFrom == kIdTab && n->code == TCN_SELCHANGE) showPage(TabCtrl_GetCurSel(item(kIdTab)));
      return 0;
    }
    if (msg == WM_COMMAND) {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK: accept(); break;
        case IDCANCEL: close(); break;
        case kIdOneTime:
        case kIdYearly:
        case kIdEvery: enableChoice(); break;
        // Only a new list selection changes which time controls are shown.
        case kIdUnit:
          if (code == CBN_SELCHANGE) enableChoice();
          break;
        case kIdOneTimeDate: chooseDate(false); break;
        case kIdYearlyDate: chooseDate(true); break;
        default: break;
      }
      return 0;
    }
    if (msg == WM_CLOSE) {
      close();
      return 0;
    }
    return ModalForm::onMessage(msg, wParam, lParam);
  }

  // These members refer to runAppointmentDialog's arguments, which outlive the dialog.
  const MemoraSettings& settings_;
  const Clock& clock_;
  const Appointment* editing_;
  const MessageShower& message_;
  std::string oneTimeDate_, yearlyDate_;
  Appointment result_;
  bool ok_ = false;
};

// ---- options ----

enum OptionId {
  kIdTray = 100,
  kIdHideOnStart,
  kIdAskOnClose,
  kIdFormat,
  kIdDefaultTime,
  kIdNoSound,
  kIdWav,
  kIdChooseWav,
  kIdInternal,
  kIdTest,
};

// Edits the caller's MemoraSettings directly, but only in accept and only after its checks pass.
class OptionsDialog : public Form {
 public:
  OptionsDialog(MemoraSettings& s, const Clock& clock, const MessageShower& m,
                const std::function<void(const std::string&)>& test)
      : s_(s), clock_(clock), message_(m), test_(test) {}

  bool run(HWND owner) {
    if (!createForm(owner, memoraText(kOptionsTitle), WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME))
      return false;
    const DWORD box = BS_AUTOCHECKBOX | WS_TABSTOP;
    addControl("Button", memoraText(kOptTray), box, kIdTray, 12, 10, 340, 20);
    addControl("Button", memoraText(kOptHideOnStart), box, kIdHideOnStart, 12, 32, 340, 20);
    addControl("Button", memoraText(kOptAskOnClose), box, kIdAskOnClose, 12, 54, 340, 20);
    addControl("Static", memoraText(kOptFormat), 0, 0, 12, 86, 200, 18);
    const LocalTime now = clock_.now();
    // Each entry shows the present moment in formats 0, 1 and 2, so the list index is the format
    // number.
    combo(kIdFormat, 12, 104, 356, {displayDate(now, 0), displayDate(now, 1), displayDate(now, 2)});
    addControl("Static", memoraText(kOptDefaultTime), 0, 0, 12, 142, 90, 18);
    HWND t = addControl("Edit", "", ES_AUTOHSCROLL | WS_TABSTOP, kIdDefaultTime, 104, 139, 52, 21, WS_EX_CLIENTEDGE);
    // Five characters fit "hh:mm".
    SendMessageA(t, EM_SETLIMITTEXT, 5, 0);
    addControl("Button", memoraText(kOptSound), BS_GROUPBOX, 0, 8, 172, 364, 104);
    const DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
    addControl("Button", memoraText(kOptNoSound), radio | WS_GROUP, kIdNoSound, 20, 192, 200, 20);
    addControl("Button", memoraText(kOptWav), radio, kIdWav, 20, 218, 110, 20);
    addControl("Button", memoraText(kOptChooseWav), WS_TABSTOP, kIdChooseWav, 134, 215, 226, 24);
    addControl("Button", memoraText(kOptInternal), radio, kIdInternal, 20, 244, 220, 20);
    addControl("Button", memoraText(kOptTest), WS_TABSTOP, kIdTest, 276, 242, 84, 24);
    addControl("Button", memoraText(kOk), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 200, 288, 84, 26);
    addControl("Button", memoraText(kCancel), WS_TABSTOP, IDCANCEL, 288, 288, 84, 26);
    setChecked(kIdTray, s_.showTrayIcon != 0);
    setChecked(kIdHideOnStart, s_.hideOnStart != 0);
    setChecked(kIdAskOnClose, s_.askBeforeXClose != 0);
    // A stored format outside 0 to 2 is shown as 0, which is also how displayDate treats it.
    setComboIndex(kIdFormat, s_.dateShowFormat >= 0 && s_.dateShowFormat <= 2 ? s_.dateShowFormat : 0);
    const std::string def = defaultTimeValue(s_.defaultTime);
    // A valid stored "0730" is shown as "07:30"; a stored value that fails defaultTimeValue is
    // shown unchanged so it can be corrected.
    std::string shown = def;
    if (!shown.empty()) shown.insert(2, 1, ':');
    setText(kIdDefaultTime, shown.empty() ? s_.defaultTime : shown);
    const Sound sound = parseSound(s_.sound);
    wavFile_ = sound.file;
    setChecked(kIdNoSound, sound.kind == SoundKind::None);
    setChecked(kIdWav, sound.kind == SoundKind::Wav);
    setChecked(kIdInternal, sound.kind == SoundKind::Internal);
    showWavName();
    sizeClient(380, 322);
    runModal(item(kIdTray));
    return ok_;
  }

 private:
  void showWavName() {
    // Takes the name after the last backslash or slash, or the whole path when it has neither.
    const auto slash = wavFile_.find_last_of("\\/");
    setText(kIdChooseWav,
            wavFile_.empty() ? memoraText(kOptChooseWav) : wavFile_.substr(slash == std::string::npos ? 0 : slash + 1));
  }
  void chooseWav() {
    win::FileDialogOptions o;
    o.owner = hwnd();
    o.title = memoraText(kSoundDialogTitle);
    o.filter = memoraText(kSoundFilter);
    o.defaultExt = "*.wav";
    o.fileName = wavFile_;
    std::string path;
    if (!win::openFileDialog(o, path)) return;
    wavFile_ = path;
    showWavName();
    // Choosing a file also selects the wav option.
    setChecked(kIdNoSound, false);
    setChecked(kIdInternal, false);
    setChecked(kIdWav, true);
  }
  void accept() {
    // Accepts "hh:mm" or "hhmm" and stores "hhmm"; any other text blocks OK.
    const std::string time = defaultTimeValue(textOf(kIdDefaultTime));
    if (time.empty()) {
      message_(kMissingInput, MB_OK | MB_ICONEXCLAMATION, hwnd());
      SetFocus(item(kIdDefaultTime));
      return;
    }
    if (checked(kIdWav) && wavFile_.empty()) {
      message_(kChooseWav, MB_OK | MB_ICONEXCLAMATION, hwnd());
      SetFocus(item(kIdChooseWav));
      return;
    }
    s_.showTrayIcon = checked(kIdTray);
    s_.hideOnStart = checked(kIdHideOnStart);
    s_.askBeforeXClose = checked(kIdAskOnClose);
    s_.dateShowFormat = std::max(0, comboIndex(kIdFormat));
    s_.defaultTime = time;
    Sound sound;
    // A wav sound keeps the chosen file; internal sets only the kind; with neither option checked,
    // the Sound stays as constructed.
    if (checked(kIdWav)) sound = {SoundKind::Wav, wavFile_};
    if (checked(kIdInternal)) sound.kind = SoundKind::Internal;
    s_.sound = soundValue(sound);
    ok_ = true;
    close();
  }
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) {
      switch (LOWORD(wParam)) {
        case IDOK: accept(); break;
        case IDCANCEL: close(); break;
        case kIdChooseWav: chooseWav(); break;
        case kIdTest:
          // Plays the chosen wav when that option is checked and a file is set, otherwise the
          // internal sound, whatever the "no sound" option says.
          test_(checked(kIdWav) && !wavFile_.empty() ? soundValue({SoundKind::Wav, wavFile_})
                                                     : soundValue({SoundKind::Internal, {}}));
          break;
        default: break;
      }
      return 0;
    }
    if (msg == WM_CLOSE) {
      close();
      return 0;
    }
    return ModalForm::onMessage(msg, wParam, lParam);
  }

  MemoraSettings& s_;
  const Clock& clock_;
  const MessageShower& message_;
  // Refers to the caller's function, which must outlive the dialog.
  const std::function<void(const std::string&)>& test_;
  std::string wavFile_;
  bool ok_ = false;
};

}  // namespace

// Entry point for the appointment form; `editing` is null for a new appointment.
bool runAppointmentDialog(HWND owner, const MemoraSettings& settings, const Clock& clock, const Appointment* editing,
                          Appointment& out, const MessageShower& message) {
  AppointmentDialog d(settings, clock, editing, message);
  return d.run(owner, out);
}

// Entry point for the options form; `settings` changes only on OK.
bool runOptionsDialog(HWND owner, MemoraSettings& settings, const Clock& clock, const MessageShower& message,
                      const std::function<void(const std::string&)>& testSound) {
  OptionsDialog d(settings, clock, message, testSound);
  return d.run(owner);
}

}  // namespace ql::reminder
