/*
 * Tests ScrollLockBlink: toggles alternate the light, and stop gives back the state passed to the
 * first start, even when a second start came while blinking.
 */
#include "checker/blink.h"

#include <gtest/gtest.h>

namespace ql::checker {
namespace {

TEST(ScrollLockBlink, EndsAsTheLightWasBefore) {
  for (bool before : {false, true}) {
    for (int toggles : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::to_string(before) + " after " + std::to_string(toggles));
      ScrollLockBlink b;
      b.start(before);
      bool light = before;
      for (int i = 0; i < toggles; ++i) {
        const bool next = b.toggle();
        EXPECT_NE(next, light);
        light = next;
      }
      // The second start passes the current light, which must not replace the state saved by the
      // first start.
      b.start(!light);  // a second new-mail display while blinking
      EXPECT_EQ(b.stop(), before);
      EXPECT_FALSE(b.blinking());
    }
  }
}

}  // namespace
}  // namespace ql::checker
