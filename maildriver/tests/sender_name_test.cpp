/*
 * Checks parseSender on From header values: each row gives a value with the expected display name
 * and bare address.
 */
#include "maildriver/sender_name.h"

#include <gtest/gtest.h>

namespace ql::mail {
namespace {

TEST(Sender, NameAndAddressOfFromValues) {
  struct SenderCase {
    const char* value;
    const char* name;
    const char* address;
  };
  // A value without a usable name uses its address as the name. A missing closing ">" gives an
  // empty name and address. A parenthesised comment inside the address is dropped from it.
  const SenderCase cases[] = {
      {"\"Meier, Hans\" <hans@example.org>", "Meier, Hans", "hans@example.org"},
      {"Hans Meier <hans@example.org>", "Hans Meier", "hans@example.org"},
      {"hans@example.org (Hans Meier)", "Hans Meier", "hans@example.org"},
      {"  hans@example.org ", "hans@example.org", "hans@example.org"},
      {"<hans@example.org>", "hans@example.org", "hans@example.org"},
      {"\"\" <a@example.org>", "a@example.org", "a@example.org"},       // empty quoted name
      {"Hans <hans@example.org", "", ""},                                // no closing ">"
      {"Hans <hans(privat)@example.org>", "Hans", "hans@example.org"},  // comment in the address
      {"\"hans@example.org\"", "hans@example.org", "hans@example.org"},
  };
  for (const auto& c : cases) {
    Sender s = parseSender(c.value);
    EXPECT_EQ(s.name, c.name) << c.value;
    EXPECT_EQ(s.address, c.address) << c.value;
  }
}

}  // namespace
}  // namespace ql::mail
