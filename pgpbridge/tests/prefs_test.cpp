#include <gtest/gtest.h>

#include "base/tests/temp_dir.h"
#include "pgpbridge/pgp_prefs.h"

namespace pgpbridge {
namespace {

TEST(PrefsFile, ContinuedValuesAreJoined) {
  struct Case {
    const char* content;
    const char* name;
    const char* value;
  } cases[] = {
      {"PublicKeyringFile=\"C:\\Dokumente und Einstellungen\\kto\\\" \\\r\n\"PGP\\pubring.pkr\"\r\n",
       "PublicKeyringFile", "C:\\Dokumente und Einstellungen\\kto\\PGP\\pubring.pkr"},
      {"A=1\r\nPrivateKeyringFile=\"C:\\PGP\\secring.skr\"\r\nB=2\r\n", "PrivateKeyringFile", "C:\\PGP\\secring.skr"},
      {"Comment=erste \\\r\nzweite\r\n", "Comment", "erstezweite"},
      {"RNGSeedFile=C:\\PGP\\randseed.rnd \\\r\n", "RNGSeedFile", "C:\\PGP\\randseed.rnd"},
      {"defaultkeyid=0x1234\n", "DefaultKeyID", "0x1234"},
  };
  for (const Case& c : cases) {
    std::string v;
    ASSERT_TRUE(prefValue(joinedPrefLines(c.content), c.name, v)) << c.content;
    EXPECT_EQ(v, c.value) << c.content;
  }
  std::string v;
  EXPECT_FALSE(prefValue(joinedPrefLines("PublicKeyringFileX=1\r\n"), "PublicKeyringFile", v));
}

TEST(PrefsFile, DefaultKeyIdIsNormalised) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0x0123456789ABCDEF", "0x0123456789ABCDEF"},
      {"0x0123456789ABCDEF00000000", "0x0123456789ABCDEF00000000"},  // 16 digits once zeros are off
      {"0X11110123456789ABCDEF0000", "0x0123456789ABCDEF"},
      {"0x12345678", "0x12345678"},
      {"ABCDEF", "ABCDEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseDefaultKeyId(c.in), c.out) << c.in;
}

TEST(PrefsFile, ReadsItemsAndAlgorithmsFromItsFolder) {
  ql::testing::TempDir dir;
  PrefsFile prefs;
  prefs.setFolder(dir.dir());
  Preferences p;
  EXPECT_EQ(prefs.read(kPrefPublicRing, p), pgpsdk::kPGPError_PreferencesNotReadable);
  dir.write("PGPprefs.txt", "PublicKeyringFile=\"pub.pkr\"\r\nPrivateKeyringFile=sec.skr\r\nDefaultKeyID=0xAABBCCDD\r\n"
                            "AllowedAlgorithmsList1=9\r\nAllowedAlgorithmsList2=3\r\nAllowedAlgorithmsList4=1\r\n");
  ASSERT_EQ(prefs.read(kPrefPublicRing | kPrefGroupFile, p), 0);
  EXPECT_EQ(p.publicRing, "pub.pkr");
  EXPECT_EQ(p.secretRing, "") << "not asked for";
  EXPECT_EQ(p.groupFile, dir.dir() + "PGPgroup.pgr");
  std::vector<int> algs;
  ASSERT_EQ(prefs.preferredAlgorithms(algs), 0);
  EXPECT_EQ(algs, (std::vector<int>{9, 3})) << "reading ends at the first missing number";
  dir.write("PGPprefs.txt", "AllowedAlgorithmsList1=AES\r\n");
  EXPECT_EQ(prefs.preferredAlgorithms(algs), pgpsdk::kPGPError_PreferencesNotReadable);
}

}  // namespace
}  // namespace pgpbridge
