#include "print/html_bounds.h"

#include <algorithm>
#include <iterator>

namespace ql::print {

int ListIndent::indent(int textWidth) const {
  int most = std::max(0, textWidth / kMaxShareDivisor);
  long long wanted = static_cast<long long>(depth_) * kListIndentStep;
  return static_cast<int>(std::min<long long>(wanted, most));
}

void ScriptLevels::open(Kind kind) {
  if (depth_ == static_cast<int>(std::size(stack_))) {
    ++overflow_;
    return;
  }
  Level level{kind, applied_ < kMaxScriptLevels, 0};
  if (level.applied) {
    // SUB drops by size x 5 twips, SUP rises by size x 15, then the size shrinks by 1.8; a font
    // size no printer has still gives a shift an int holds
    double shift = std::clamp(size_, 0.0, kMaxShiftSize) * (kind == Sub ? 5 : 15);
    level.shift = kind == Sub ? static_cast<int>(shift) : -static_cast<int>(shift);
    offset_ += level.shift;
    size_ /= 1.8;
    ++applied_;
  }
  stack_[depth_++] = level;
}

void ScriptLevels::close(Kind kind) {
  if (overflow_ > 0) {
    --overflow_;
    return;
  }
  if (depth_ == 0 || stack_[depth_ - 1].kind != kind) return;
  Level level = stack_[--depth_];
  if (level.applied) {
    offset_ -= level.shift;
    size_ *= 1.8;
    --applied_;
    if (applied_ == 0) {
      size_ = base_;  // no drift from repeated division
      offset_ = 0;
    }
  }
}

}  // namespace ql::print
