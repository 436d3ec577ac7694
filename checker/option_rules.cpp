/*
 * Translates between the stored PinglaSettings and the dialog's OptionBoxes. optionBoxesOf unpacks
 * each key into boxes, and takeOver writes the boxes back onto a copy of the settings, leaving
 * window position, column width and account list as they were. The interval is kept within 0 to
 * 500 in both directions, and the load, sound and program values are split into several boxes and
 * joined again from them.
 */
#include "checker/option_rules.h"

namespace ql::checker {

// Only the upper bound applies while typing, e.g. 700 gives {500, true}.
TypedInterval typedInterval(long long typed) {
  if (typed > kMaxInterval) return {kMaxInterval, true};
  return {static_cast<int>(typed), false};
}

// An out-of-range value is stored as 0, the same value shownInterval shows for it.
int storedInterval(long long field) { return field > kMaxInterval || field < 0 ? 0 : static_cast<int>(field); }

int shownInterval(int stored) { return stored >= 1 && stored <= kMaxInterval ? stored : 0; }

// 0 means no loading, 1 loading after asking, 2 loading at once; loadBoxesOf reverses it, and
// askFirst counts only when loadAtOnce is set.
int newMailLoadOf(bool loadAtOnce, bool askFirst) {
  if (!loadAtOnce) return 0;
  return askFirst ? 1 : 2;
}

LoadBoxes loadBoxesOf(int newMailLoad) { return {newMailLoad == 1 || newMailLoad == 2, newMailLoad == 1}; }

// Play with no file or with no sound card drops the file and keeps the flag set, e.g. play with an
// empty file stores 1;;1.
NewMailSound storedSound(const SoundBoxes& b) {
  if (!b.play) return {false, {}, false};
  if (b.noSoundCard || b.file.empty()) return {true, {}, true};
  return {true, b.file, false};
}

OptionBoxes optionBoxesOf(const PinglaSettings& s) {
  OptionBoxes b{};
  b.autoCheck = s.checkAuto != 0;
  b.interval = shownInterval(s.checkIntervall);
  b.onStart = s.checkOnStart != 0;
  b.ask = s.checkAsk != 0;
  b.notWithQuillo = s.checkNotWithQuillo != 0;
  b.onlyWithDun = s.checkOnlyWithDUN != 0;
  b.resetCountdown = s.checkResetUserCountdown != 0;
  b.silent = s.checkSilent != 0;
  const LoadBoxes load = loadBoxesOf(s.newMailLoad);
  b.loadAtOnce = load.loadAtOnce;
  b.loadAsk = load.askFirst;
  b.icon = s.newMailIcon != 0;
  b.message = s.newMailMessage != 0;
  const NewMailSound sound = parseNewMailSound(s.newMailSound);
  b.sound = {sound.play, sound.file, sound.noSoundCard};
  b.blink = s.newMailBlink != 0;
  // newMailStartQuillo holds one number, so at most one start box comes out set; takeOver prefers
  // startQuillo when both are.
  b.startQuillo = s.newMailStartQuillo == 1;
  b.startManager = s.newMailStartQuillo == 2;
  const NewMailProgram program = parseNewMailProgram(s.newMailProgramm);
  b.program = program.flag == 1;
  b.programLine = program.commandLine;
  b.resetTray = s.resetOnTrayClick != 0;
  b.resetActivate = s.resetOnActivate != 0;
  b.resetCheck = s.resetOnCheck != 0;
  b.resetQuillo = s.resetOnQuilloStart != 0;
  b.standBy = s.showInTray != 0;
  b.askOnClose = s.askOnXClose != 0;
  b.closeWithQuillo = s.closeWithQuillo != 0;
  return b;
}

PinglaSettings takeOver(PinglaSettings s, const OptionBoxes& b) {
  s.checkAuto = b.autoCheck;
  s.checkIntervall = storedInterval(b.interval);
  s.checkOnStart = b.onStart;
  s.checkAsk = b.ask;
  s.checkNotWithQuillo = b.notWithQuillo;
  s.checkOnlyWithDUN = b.onlyWithDun;
  s.checkResetUserCountdown = b.resetCountdown;
  s.checkSilent = b.silent;
  s.newMailLoad = newMailLoadOf(b.loadAtOnce, b.loadAsk);
  s.newMailIcon = b.icon;
  s.newMailMessage = b.message;
  s.newMailSound = newMailSoundValue(storedSound(b.sound));
  s.newMailBlink = b.blink;
  s.newMailStartQuillo = b.startQuillo ? 1 : b.startManager ? 2 : 0;
  // The command line is cut to 500 characters, the same limit the program edit control gets.
  s.newMailProgramm = newMailProgramValue({b.program ? 1 : 0, b.programLine.substr(0, 500)});
  s.resetOnTrayClick = b.resetTray;
  s.resetOnActivate = b.resetActivate;
  s.resetOnCheck = b.resetCheck;
  s.resetOnQuilloStart = b.resetQuillo;
  s.showInTray = b.standBy;
  s.askOnXClose = b.askOnClose;
  s.closeWithQuillo = b.closeWithQuillo;
  return s;
}

}  // namespace ql::checker
