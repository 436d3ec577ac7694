// GnuPG's secret key files in their readable form, turned into the canonical form.
#include <gtest/gtest.h>

#include "pgpbridge/sdk/g10_keys.h"
#include "pgpbridge/sdk/pgp_keydb.h"
#include "pgpbridge/tests/pgp_test_support.h"

namespace pgpsdk {
namespace {

TEST(G10Keys, ReadableExpressionsBecomeCanonical) {
  struct Case {
    const char* readable;
    const char* canonical;  // empty: malformed
  } cases[] = {
      {"(a b)", "(1:a1:b)"},
      {"(private-key (ecc (curve Ed25519)))", "(11:private-key(3:ecc(5:curve7:Ed25519)))"},
      {"(q #40C2\n  36#)", "(1:q3:\x40\xc2\x36)"},
      {"(s \"31 15\")", "(1:s5:31 15)"},
      {"(s \"a\\nb\\x41\")", "(1:s4:a\nbA)"},
      {"(b |QUJD|)", "(1:b3:ABC)"},
      {"(n 3:abc)", "(1:n3:abc)"},
      {"(a (b)", ""},
      {"(a #4#)", ""},
      {"(a \"open)", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    bool ok = canonicalSexp(c.readable, out);
    EXPECT_EQ(ok, *c.canonical != '\0') << c.readable;
    if (ok) {
      EXPECT_EQ(out, std::string(c.canonical)) << c.readable;
    }
  }
}

TEST(G10Keys, TheKeyOfAnExtendedFileIsFoundAcrossContinuationLines) {
  std::string file = "Created: 20150101T000000\nKey: (protected-private-key (ecc (curve Ed25519)(q\n  #0102#)\n (x y)))\nLabel: z\n";
  std::string key;
  ASSERT_TRUE(g10KeyOfFile(file, key));
  EXPECT_EQ(key, "(21:protected-private-key(3:ecc(5:curve7:Ed25519)(1:q2:\x01\x02)(1:x1:y)))");
  ASSERT_TRUE(g10KeyOfFile("(3:abc)", key));
  EXPECT_EQ(key, "(3:abc)");
  EXPECT_FALSE(g10KeyOfFile("Created: 1\nLabel: x\n", key));
}

TEST(G10Keys, GnuPGsOwnSecretFolderMarksItsKeysAsSecret) {
  const auto& ks = pgptest::keyset();
  std::unique_ptr<KeyDB> withSecrets, publicOnly;
  ASSERT_EQ(KeyDB::open(ks.kbx(), ks.gnupg() + "/private-keys-v1.d", withSecrets), 0);
  ASSERT_EQ(KeyDB::open(ks.kbx(), "", publicOnly), 0);
  for (const char* name : {"alice", "bob"}) {
    const KeyInfo* a = withSecrets->findById(ks.keyId(name));
    const KeyInfo* b = publicOnly->findById(ks.keyId(name));
    ASSERT_TRUE(a && b) << name;
    EXPECT_TRUE(a->secret) << name;
    EXPECT_FALSE(b->secret) << name;
  }
}

}  // namespace
}  // namespace pgpsdk
