#pragma once
// Blinking with the Scroll Lock light: its toggle state is inverted every half second, and
// whenever the blinking ends the light is as it was before the blinking started.
namespace ql::checker {

class ScrollLockBlink {
 public:
  // `lightWasOn`: the toggle state before the blinking.
  void start(bool lightWasOn);
  // The next half second: the state to set now.
  bool toggle();
  // The state to set when the blinking ends (also on closing); nothing to do when not blinking.
  bool stop();
  bool blinking() const { return blinking_; }

 private:
  bool blinking_ = false;
  bool before_ = false;
  bool now_ = false;
};

}  // namespace ql::checker
