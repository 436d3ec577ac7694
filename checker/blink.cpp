#include "checker/blink.h"

namespace ql::checker {

void ScrollLockBlink::start(bool lightWasOn) {
  if (blinking_) return;  // a second start keeps the state of the first
  blinking_ = true;
  before_ = now_ = lightWasOn;
}

bool ScrollLockBlink::toggle() {
  if (blinking_) now_ = !now_;
  return now_;
}

bool ScrollLockBlink::stop() {
  if (blinking_) now_ = before_;
  blinking_ = false;
  return now_;
}

}  // namespace ql::checker
