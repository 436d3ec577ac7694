#include "qlpgp/passphrase/passphrase_entry.h"

#include "base/scrambler.h"
#include "qlpgp/passphrase/passphrase_cache.h"

#include <algorithm>
#include <cctype>

namespace ql::qlpgp {

TypedPassphrase::TypedPassphrase() : key_(makeScramblerKey()) {}

TypedPassphrase::~TypedPassphrase() {
  wipe(scrambled_);
  wipe(key_);
}

bool TypedPassphrase::append(char c) {
  if (static_cast<unsigned char>(c) < 32) return false;
  // The scrambling of a character depends only on its position: the new one is scrambled
  // alone, so the text before it is never unscrambled for this.
  std::string plain(1, c);
  std::string extended = scramble(std::string(scrambled_.size(), '\0') + plain, key_);
  scrambled_.push_back(extended.back());
  wipe(plain);
  wipe(extended);
  return true;
}

bool TypedPassphrase::backspace() {
  if (scrambled_.empty()) return false;
  scrambled_.back() = 0;
  scrambled_.pop_back();
  return true;
}

std::string TypedPassphrase::text() const { return scramble(scrambled_, key_); }

std::string TypedPassphrase::shown(bool mask) const { return mask ? std::string(size(), '#') : text(); }

void TypedPassphrase::clear() { wipe(scrambled_); }

std::string visibleTail(std::string shown, const std::function<int(std::string_view)>& width, int room) {
  std::size_t start = 0;
  while (start < shown.size() && width(std::string_view(shown).substr(start)) > room) ++start;
  std::string tail = shown.substr(start);
  wipe(shown);
  return tail;
}

std::string makeRandomCaption() {
  const std::uint32_t length = 5 + randomBelow(6);
  std::string caption;
  for (std::uint32_t i = 0; i < length; ++i) caption += static_cast<char>('a' + randomBelow(25));
  caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
  return caption;
}

unsigned timeoutInterval(unsigned timeoutMs) { return std::min(timeoutMs, kLongestTimeoutMs); }

char pickFakeKey() {
  char c = kFakeKeyAlphabet[randomBelow(static_cast<std::uint32_t>(kFakeKeyAlphabet.size()))];
  if (randomBelow(2) == 1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c;
}

unsigned nextKeyInterval() { return 20 + 20 * (1 + randomBelow(10)); }

std::string_view activityStep(int step) {
  static constexpr std::string_view kSteps[] = {"--", "\\", "|", "/"};
  return kSteps[static_cast<unsigned>(step) % 4];
}

}  // namespace ql::qlpgp
