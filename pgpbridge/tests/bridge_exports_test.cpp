// The five functions' argument checks, result codes and callbacks.
#include "pgpbridge/tests/pgp_test_support.h"

namespace pgptest {
namespace {

using pgpbridge::kEncEncrypt;
using pgpbridge::kEncSign;

const std::string kText = "Guten Tag.\r\n";

TEST_F(BridgeTest, EncodeChecksItsOptionsAndRecipientsFirst) {
  struct Case {
    uint8_t options;
    std::string recipients;
    int32_t result;
    std::string left;
  } cases[] = {
      {0, "bob@example.com", -11499, "bob@example.com"},
      {kEncEncrypt, "", -10988, ""},
      {kEncEncrypt, "alice@example.com\r\nnobody@example.com\r\nbob@example.com", -10988, "nobody@example.com"},
      {kEncEncrypt | kEncSign, "alice@example.com\r\nnobody@example.com  \r\nbob@example.com", -10988, "nobody@example.com"},
      {kEncEncrypt, "\r\nnobody@example.com\r\n\r\nniemand@example.com", -10988, "nobody@example.com\r\nniemand@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipients);
    calls() = Calls{};
    calls().passphrases = {"alice pass"};
    std::string buffer = c.recipients;
    EXPECT_EQ(encode(kText, c.options, "alice@example.com", buffer), c.result);
    EXPECT_EQ(buffer, c.left);
    EXPECT_EQ(calls().outputs, 0);
    EXPECT_TRUE(calls().asks.empty());
  }
  std::string none;
  EXPECT_EQ(encode(kText, kEncSign, "nobody@example.com", none), -11492);
  EXPECT_EQ(encode(kText, kEncSign, "carol@example.com", none), -11492) << "carol's primary secret is elsewhere";
}

TEST_F(BridgeTest, PassphraseAnswersDecideTheResult) {
  struct Case {
    std::vector<std::string> answers;
    int32_t result;
    int outputs;
  } cases[] = {
      {{"<cancel>"}, 0, 0},
      {{"falsch", "bob pass"}, 1, 1},
      {{"falsch", "auch falsch", "<cancel>"}, 0, 0},
  };
  for (bool decrypting : {false, true}) {
    std::string encrypted;
    if (decrypting) {
      GpgRun r = gpg("--encrypt --armor --trust-model always --recipient " + keyset().fingerprints.at("bob"), kText);
      ASSERT_EQ(r.rc, 0);
      encrypted = r.output;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(decrypting ? "decrypt " : "sign ") + c.answers.front());
      calls() = Calls{};
      calls().passphrases = c.answers;
      std::string none;
      EXPECT_EQ(decrypting ? decode(encrypted) : encode(kText, kEncSign, "bob@example.com", none), c.result);
      EXPECT_EQ(calls().outputs, c.outputs);
      ASSERT_EQ(calls().asks.size(), c.answers.size());
      for (size_t i = 0; i < c.answers.size(); ++i) {
        EXPECT_EQ(calls().asks[i].bad, i > 0);
        EXPECT_EQ(calls().asks[i].keyId, keyset().shortId("bob"));
        EXPECT_EQ(calls().asks[i].userId, "Bob Example <bob@example.com>");
      }
      if (c.result != 1) continue;
      if (decrypting) {
        EXPECT_EQ(calls().text, kText);
      } else {
        EXPECT_EQ(gpg("--verify", calls().text).rc, 0);
      }
    }
  }
}

TEST_F(BridgeTest, DecodeJoinsSectionsAndPassesThroughOnlyWhatItIsTold) {
  std::string one = gpg("--clearsign --local-user " + keyset().fingerprints.at("alice") + " --passphrase 'alice pass'", "Eins\r\n").output;
  std::string two = gpg("--encrypt --armor --trust-model always --recipient " + keyset().fingerprints.at("carol"), "Zwei\r\n").output;
  std::string key = gpg("--export --armor " + keyset().fingerprints.at("bob"), "").output;
  struct Case {
    std::string input;
    uint8_t options;
    int32_t result;
    std::string text;
  } cases[] = {
      {"Vorwort\r\n" + one + "Zwischen\r\n" + two, 0, 1, "Eins\r\nZwei\r\n"},
      {"Vorwort\r\n" + one + "Zwischen\r\n" + two, pgpbridge::kDecPassUnrecognised, 1, "Vorwort\r\nEins\r\nZwischen\r\nZwei\r\n"},
      {one, pgpbridge::kDecPassClearSigned, 1, one},
      {key + two, 0, 1, "Zwei\r\n"},
      {key + two, pgpbridge::kDecPassKeys, 1, key + "Zwei\r\n"},
      {"Nur Text\r\n", 0, -11440, ""},
      {"Nur Text\r\n", pgpbridge::kDecPassUnrecognised, 1, "Nur Text\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 30) + " options " + std::to_string(c.options));
    calls() = Calls{};
    calls().passphrases = {"carol pass"};
    EXPECT_EQ(decode(c.input, c.options), c.result);
    EXPECT_EQ(calls().text, c.text);
  }
}

TEST_F(BridgeTest, KeyRingsComeFromThePreferencesUntilPathsAreSet) {
  writePrefs("PublicKeyringFile=\"" + keyset().pkr() + "\"\r\nPrivateKeyringFile=\"" + keyset().skr() +
             "\"\r\nDefaultKeyID=0x" + keyset().keyId("bob") + "\r\n");
  pgpbridge::Bridge fresh;
  fresh.setLoadOutcome(0, true, "v");
  fresh.rings().prefs().setFolder(prefsDir.dir());
  char key[261], pub[261], sec[261];
  ASSERT_EQ(fresh.getPreferences(key, pub, sec), 1);
  EXPECT_EQ(std::string(key), keyset().shortId("bob"));
  EXPECT_EQ(std::string(pub), keyset().pkr());
  EXPECT_EQ(std::string(sec), keyset().skr());
  EXPECT_EQ(fresh.getPreferences(nullptr, nullptr, nullptr), 1);

  // no signing key named: the default key of the preferences signs
  calls() = Calls{};
  calls().passphrases = {"bob pass"};
  std::string none;
  ASSERT_EQ(fresh.encodeBuffer(kText.data(), int32_t(kText.size()), kEncSign, nullptr, none.data(), passphraseCallback,
                               encodeOutput), 1);
  EXPECT_EQ(statusLine(gpg("--verify", calls().text).status, "GOODSIG").at(1), keyset().keyId("bob"));

  // other rings: bob's key is not in them
  ql::testing::TempDir tmp;
  std::string alice = tmp.write("alice.pkr", gpg("--export " + keyset().fingerprints.at("alice"), "").output);
  std::string empty = tmp.write("empty.skr", "");
  EXPECT_EQ(fresh.setKeyFilePaths(nullptr, empty.c_str()), -11977);
  EXPECT_EQ(fresh.setKeyFilePaths(alice.c_str(), nullptr), -11977);
  ASSERT_EQ(fresh.setKeyFilePaths(alice.c_str(), empty.c_str()), 1);
  std::string to = "bob@example.com";
  std::vector<char> buf(to.begin(), to.end());
  buf.push_back('\0');
  EXPECT_EQ(fresh.encodeBuffer(kText.data(), int32_t(kText.size()), kEncEncrypt, nullptr, buf.data(), passphraseCallback,
                               encodeOutput), -10988);
  // alice's public key alone: a message to her cannot be decrypted here, and nobody is asked
  std::string toAlice = gpg("--encrypt --armor --trust-model always --recipient " + keyset().fingerprints.at("alice"), kText).output;
  calls() = Calls{};
  EXPECT_EQ(fresh.decodeBuffer(toAlice.data(), int32_t(toAlice.size()), 0, passphraseCallback, decodeOutput), -11402);
  EXPECT_TRUE(calls().asks.empty());
}

TEST_F(BridgeTest, ConventionallyEncryptedTextsAskForAPassphraseWithoutAKey) {
  std::string message = gpg("--symmetric --armor --passphrase 'gemeinsam'", kText).output;
  ASSERT_FALSE(message.empty());
  calls() = Calls{};
  calls().passphrases = {"falsch", "gemeinsam"};
  ASSERT_EQ(decode(message), 1);
  EXPECT_EQ(calls().text, kText);
  EXPECT_EQ(calls().messageType, 1);
  ASSERT_EQ(calls().asks.size(), 2u);
  EXPECT_FALSE(calls().asks[0].keyKnown);
  EXPECT_FALSE(calls().asks[0].bad);
  EXPECT_TRUE(calls().asks[1].bad);
}

TEST_F(BridgeTest, AFailedLoadLeavesTheExportsAnsweringAsDocumented) {
  writePrefs("PublicKeyringFile=a.pkr\r\nPrivateKeyringFile=b.skr\r\n");
  for (bool pgp7 : {true, false}) {
    pgpbridge::Bridge failed;
    failed.setLoadOutcome(3, pgp7, "");
    failed.rings().prefs().setFolder(prefsDir.dir());
    ASSERT_EQ(failed.setKeyFilePaths(keyset().pkr().c_str(), keyset().skr().c_str()), 1);
    calls() = Calls{};
    std::string to = "bob@example.com";
    std::vector<char> buf(to.begin(), to.end());
    buf.push_back('\0');
    EXPECT_EQ(failed.encodeBuffer(kText.data(), int32_t(kText.size()), kEncEncrypt, nullptr, buf.data(), passphraseCallback,
                                  encodeOutput), -10988);
    EXPECT_STREQ(buf.data(), "bob@example.com");
    std::string none;
    EXPECT_EQ(failed.encodeBuffer(kText.data(), int32_t(kText.size()), kEncSign, nullptr, none.data(), passphraseCallback,
                                  encodeOutput), -11977);
    EXPECT_EQ(failed.decodeBuffer(kText.data(), int32_t(kText.size()), 0, passphraseCallback, decodeOutput), -11977);
    char pub[261];
    EXPECT_EQ(failed.getPreferences(nullptr, pub, nullptr), pgp7 ? 1 : -11979);
    EXPECT_EQ(calls().outputs, 0);
    EXPECT_TRUE(calls().asks.empty());
  }
}

TEST_F(BridgeTest, ErrorTextsAreCutToTheirBuffer) {
  for (int32_t code : {-11977, -11987, -10988, -12345}) {
    SCOPED_TRACE(code);
    char buf[300];
    std::memset(buf, '#', sizeof buf);
    ASSERT_EQ(bridge.errorString(code, buf), 1);
    std::string full = pgpsdk::errorText(code);
    EXPECT_EQ(std::string(buf), full.substr(0, 260));
    EXPECT_EQ(buf[261], '#') << "nothing written past the 261 bytes";
  }
  EXPECT_GT(pgpsdk::errorText(-11977).size(), 260u);
}

}  // namespace
}  // namespace pgptest
