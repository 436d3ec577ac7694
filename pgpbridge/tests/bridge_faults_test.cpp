// Faults the library must not have, one table each.
#include "pgpbridge/tests/pgp_test_support.h"

#include "pgpbridge/pgp_decoder.h"

namespace pgptest {
namespace {

using pgpbridge::kEncEncrypt;
using pgpbridge::kEncSign;

const std::string kText = "Vertraulich.\r\n";

std::string clearSigned(const std::string& signer, const std::string& text, const std::string& extra = "") {
  GpgRun r = gpg(extra + " --clearsign --local-user " + keyset().fingerprints.at(signer) + " --passphrase '" +
                     passphraseOf(signer) + "'",
                 text);
  EXPECT_EQ(r.rc, 0) << r.status;
  return r.output;
}

TEST_F(BridgeTest, TheWorstSignatureOfAMessageIsReported) {
  // rings without jimbob's key, so that his signature is one of an unknown key
  ql::testing::TempDir tmp;
  std::string pub = tmp.write("some.pkr", gpg("--export " + keyset().fingerprints.at("alice") + " " +
                                                  keyset().fingerprints.at("bob") + " " + keyset().fingerprints.at("old"),
                                              "")
                                              .output);
  std::string sec = tmp.write("none.skr", "");
  ASSERT_EQ(bridge.setKeyFilePaths(pub.c_str(), sec.c_str()), 1);

  std::string good = clearSigned("alice", "Erster Teil\r\n");
  std::string bad = clearSigned("bob", "Zweiter Teil\r\n");
  bad.replace(bad.find("Zweiter"), 7, "Dritter");
  std::string unknown = clearSigned("jimbob", "Vierter Teil\r\n");
  std::string unusable = clearSigned("old", "Fünfter Teil\r\n", "--faked-system-time 20150201T000000");
  struct Case {
    std::vector<std::string> parts;
    int32_t status;
  } cases[] = {
      {{bad, good}, pgpbridge::kSigBad},
      {{good, bad}, pgpbridge::kSigBad},
      {{good, unknown}, pgpbridge::kSigKeyUnknown},
      {{unknown, bad, good}, pgpbridge::kSigBad},
      {{unusable, good}, pgpbridge::kSigKeyUnusable},
      {{unknown, unusable}, pgpbridge::kSigKeyUnknown},
      {{good, good}, pgpbridge::kSigGood},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    std::string message;
    for (const std::string& p : cases[i].parts) message += p + "\r\n";
    calls() = Calls{};
    ASSERT_EQ(decode(message), 1);
    EXPECT_EQ(calls().status, cases[i].status);
    EXPECT_EQ(calls().messageType, 2);
  }
}

TEST_F(BridgeTest, RecipientsAreFoundByTheirWholeAddressOnlyAndByUsableKeysOnly) {
  struct Case {
    std::string recipients;
    int32_t result;
    std::string left;  // what the recipients buffer holds afterwards
  } cases[] = {
      {"bob@example.com", 1, "bob@example.com"},
      {"jimbob@example.com", -10988, "jimbob@example.com"},
      {"ob@example.com", -10988, "ob@example.com"},
      {"BOB@EXAMPLE.COM", 1, "BOB@EXAMPLE.COM"},
      {"old@example.com", -10988, "old@example.com"},                                   // expired
      {"gone@example.com", -10988, "gone@example.com"},                                 // revoked
      {"bob@example.com\r\nold@example.com\r\ngone@example.com", -10988, "old@example.com\r\ngone@example.com"},
      {"0x" + keyset().keyId("old"), -10988, "0x" + keyset().keyId("old")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipients);
    calls() = Calls{};
    std::string buffer = c.recipients;
    EXPECT_EQ(encode(kText, kEncEncrypt, nullptr, buffer), c.result);
    EXPECT_EQ(buffer, c.left);
    EXPECT_EQ(calls().outputs, c.result == 1 ? 1 : 0);
    if (c.result != 1) continue;
    // to bob's key alone, not also to jimbob's
    GpgRun r = gpg("--passphrase 'bob pass' --decrypt", calls().text);
    EXPECT_EQ(r.rc, 0);
    size_t encTo = 0;
    for (size_t p = r.status.find("ENC_TO "); p != std::string::npos; p = r.status.find("ENC_TO ", p + 1)) ++encTo;
    EXPECT_EQ(encTo, 1u) << r.status;
  }
}

TEST_F(BridgeTest, PassphrasesNeverOverrunTheirBuffer) {
  struct Case {
    std::vector<std::string> answers;
    int32_t result;
    std::vector<bool> badFlags;
  } cases[] = {
      {{"<overrun>", "<cancel>"}, 0, {false, true}},
      {{std::string(255, 'p'), "<overrun>", "bob pass"}, 1, {false, true, true}},
      {{std::string(300, 'q'), "bob pass"}, 1, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front().substr(0, 20));
    calls() = Calls{};
    calls().passphrases = c.answers;
    std::string none;
    EXPECT_EQ(encode(kText, kEncSign, "bob@example.com", none), c.result);
    ASSERT_EQ(calls().asks.size(), c.badFlags.size());
    for (size_t i = 0; i < c.badFlags.size(); ++i) EXPECT_EQ(calls().asks[i].bad, c.badFlags[i]) << i;
  }
}

TEST_F(BridgeTest, SignaturesUseASecureHashWhateverThePreferencesSay) {
  struct Case {
    std::string prefs;
    std::string gpgHash;  // as gpg numbers it
  } cases[] = {
      {"", "8"},
      {"HashAlgorithm=1\r\n", "8"},   // MD5
      {"HashAlgorithm=2\r\n", "8"},   // SHA-1
      {"HashAlgorithm=3\r\n", "8"},   // RIPEMD-160
      {"HashAlgorithm=10\r\n", "10"}, // SHA-512
      {"HashAlgorithm=9\r\n", "9"},   // SHA-384
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs);
    writePrefs(c.prefs.empty() ? "Comment=none\r\n" : c.prefs);
    for (uint8_t options : {uint8_t(kEncSign), uint8_t(kEncSign | kEncEncrypt)}) {
      calls() = Calls{};
      calls().passphrases = {"alice pass"};
      std::string to = "alice@example.com";
      ASSERT_EQ(encode(kText, options, "alice@example.com", to), 1);
      GpgRun r = gpg(options & kEncEncrypt ? "--passphrase 'alice pass' --decrypt" : "--verify", calls().text);
      std::vector<std::string> valid = statusLine(r.status, "VALIDSIG");
      ASSERT_GE(valid.size(), 9u) << r.status;
      EXPECT_EQ(valid[8], c.gpgHash);
    }
  }
}

TEST_F(BridgeTest, OldSignaturesWithWeakHashesAreStillReportedWithTheirHash) {
  for (std::string hash : {"SHA1", "SHA256"}) {
    SCOPED_TRACE(hash);
    std::string message = clearSigned("bob", kText, "--digest-algo " + hash);
    ASSERT_EQ(bridge.rings().open(), 0);
    bridge.rings().close();
    pgpbridge::PGPDecodeCustom dec(bridge.rings());
    std::vector<pgpbridge::SigProps> seen;
    dec.onGetSignature = [&](const pgpbridge::SigProps& s) { seen.push_back(s); };
    ASSERT_EQ(dec.decodeBuffer(message.data(), message.size()), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hash, hash);
    EXPECT_EQ(seen[0].keyId, keyset().shortId("bob"));
    EXPECT_TRUE(seen[0].status == pgpbridge::kSigGood || seen[0].status == pgpbridge::kSigBad);
    EXPECT_EQ(dec.signature().status, seen[0].status);
    if (hash == "SHA256") {
      EXPECT_EQ(seen[0].status, pgpbridge::kSigGood);
    }
  }
}

}  // namespace
}  // namespace pgptest
