#pragma once
// The portable rules of the passphrase dialog: the typed text, kept scrambled with the dialog's
// own key while it is typed; what the box shows of it; the random caption; the time-out; and
// the fake keystrokes fed against keyboard recorders.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ql::qlpgp {

class TypedPassphrase {
 public:
  TypedPassphrase();  // makes the key
  ~TypedPassphrase();
  TypedPassphrase(const TypedPassphrase&) = delete;
  TypedPassphrase& operator=(const TypedPassphrase&) = delete;

  // Characters below 32 are not taken; false then.
  bool append(char c);
  // Removes the last character; false when there was none.
  bool backspace();
  std::size_t size() const { return scrambled_.size(); }
  std::string text() const;  // unscrambled copy
  // One "#" per character when masked, else the text.
  std::string shown(bool mask) const;
  void clear();

  const std::string& scrambledForTest() const { return scrambled_; }
  const std::string& keyForTest() const { return key_; }

 private:
  std::string key_;
  std::string scrambled_;
};

// The end of `shown` that fits: its first characters are dropped while its width is above `room`.
std::string visibleTail(std::string shown, const std::function<int(std::string_view)>& width, int room);

// 5 to 10 letters from "a" to "y", the first in upper case.
std::string makeRandomCaption();

// The dialog's time-out timer interval: at most 65000 ms (0: no time-out).
inline constexpr unsigned kLongestTimeoutMs = 65000;
unsigned timeoutInterval(unsigned timeoutMs);

// The characters fed as fake keystrokes, each position equally likely.
inline constexpr std::string_view kFakeKeyAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789!$%&/()=?";
// A character of the alphabet, turned into upper case with probability one half.
char pickFakeKey();
// The interval before the next fake keystroke: 20 + 20 x r ms, r from 1 to 10.
unsigned nextKeyInterval();
// The first interval of the key timer.
inline constexpr unsigned kFirstKeyIntervalMs = 100;
// The activity label's steps, 0 to 3.
std::string_view activityStep(int step);

}  // namespace ql::qlpgp
