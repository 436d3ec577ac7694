#pragma once
// The rules between the boxes of the options dialog, apart from the controls that show them.
#include <string>

#include "checker/pingla_settings.h"

namespace ql::checker {

inline constexpr int kMaxInterval = 500;

// The interval field while typing: above 500 it becomes 500 (and the dialog beeps).
struct TypedInterval {
  int value;
  bool beep;
};
TypedInterval typedInterval(long long typed);
// The stored interval from the field: above 500 or below 0 stored as 0.
int storedInterval(long long field);
// The interval the field shows for a stored value: outside 1 to 500 shown as 0.
int shownInterval(int stored);

// "NewMailLoad" from "So&fort laden" and "&Vorher nachfragen", and back.
int newMailLoadOf(bool loadAtOnce, bool askFirst);
struct LoadBoxes {
  bool loadAtOnce, askFirst;
};
LoadBoxes loadBoxesOf(int newMailLoad);

// The sound boxes: "Sound spi&elen", the chosen file, "Ohne Sound&karte".
struct SoundBoxes {
  bool play = false;
  std::string file;  // chosen through the sound button, or the stored one
  bool noSoundCard = false;
};
NewMailSound storedSound(const SoundBoxes& b);

// Every box of the dialog, as its controls hold them.
struct OptionBoxes {
  bool autoCheck;
  long long interval;
  bool onStart, ask, notWithQuillo, onlyWithDun, resetCountdown, silent;
  bool loadAtOnce, loadAsk, icon, message;
  SoundBoxes sound;
  bool blink, startQuillo, startManager, program;
  std::string programLine;
  bool resetTray, resetActivate, resetCheck, resetQuillo;
  bool standBy, askOnClose, closeWithQuillo;
};
OptionBoxes optionBoxesOf(const PinglaSettings& s);
// The settings with the dialog's values taken over (the other keys unchanged).
PinglaSettings takeOver(PinglaSettings s, const OptionBoxes& b);

}  // namespace ql::checker
