// The library beside Debian's gpg: what one makes the other reads, both ways, with the key set
// in PGP's ring files and in GnuPG's own rings.
#include "pgpbridge/tests/pgp_test_support.h"

#include "pgpbridge/key_rings.h"

namespace pgptest {
namespace {

using pgpbridge::kEncEncrypt;
using pgpbridge::kEncSign;

const std::string kText = "Hallo Bob,\r\nanbei die Unterlagen.\r\nGr\xfc\xdf" "e\r\n";

class BothRings : public BridgeTest, public ::testing::WithParamInterface<BridgeTest::Rings> {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    useRings(GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Forms, BothRings, ::testing::Values(BridgeTest::Rings::Pgp, BridgeTest::Rings::GnuPG),
                         [](const auto& info) { return info.param == BridgeTest::Rings::Pgp ? "PgpRings" : "GnuPGRings"; });

TEST_P(BothRings, WhatTheLibraryEncryptsAndSignsGpgDecryptsAndVerifies) {
  struct Case {
    std::string signer, recipients;
    std::vector<std::string> decryptors;
  } cases[] = {
      {"alice", "bob@example.com", {"bob"}},
      {"bob", "Alice Example <alice@example.com>\r\ncarol@example.com", {"alice", "carol"}},
      {"", "bob@example.com", {"bob"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signer + " to " + c.recipients);
    calls() = Calls{};
    if (!c.signer.empty()) calls().passphrases = {passphraseOf(c.signer)};
    std::string recipients = c.recipients;
    std::string sign = c.signer.empty() ? "" : c.signer + "@example.com";
    uint8_t options = kEncEncrypt | (c.signer.empty() ? 0 : kEncSign);
    ASSERT_EQ(encode(kText, options, sign.c_str(), recipients), 1);
    ASSERT_EQ(calls().outputs, 1);
    EXPECT_NE(calls().text.find("-----BEGIN PGP MESSAGE-----"), std::string::npos);
    EXPECT_NE(calls().text.find("Version: kto's Quillo-Plugin (1.0.0.0) + PGP 7.X.X"), std::string::npos);
    for (const std::string& who : c.decryptors) {
      GpgRun r = gpg("--passphrase '" + passphraseOf(who) + "' --decrypt", calls().text);
      EXPECT_EQ(r.rc, 0) << who;
      EXPECT_EQ(r.output, kText) << who;
      if (c.signer.empty()) {
        EXPECT_TRUE(statusLine(r.status, "GOODSIG").empty());
        continue;
      }
      std::vector<std::string> good = statusLine(r.status, "GOODSIG");
      ASSERT_GE(good.size(), 2u) << r.status;
      EXPECT_EQ(good[1], keyset().keyId(c.signer));
      std::vector<std::string> valid = statusLine(r.status, "VALIDSIG");
      ASSERT_GE(valid.size(), 9u);
      EXPECT_EQ(valid[8], "8") << "hash algorithm: SHA-256";
    }
    if (!c.signer.empty()) {
      ASSERT_EQ(calls().asks.size(), 1u);
    }
  }
}

TEST_P(BothRings, WhatTheLibraryClearSignsGpgVerifies) {
  for (std::string signer : {"alice", "bob"}) {
    SCOPED_TRACE(signer);
    calls() = Calls{};
    calls().passphrases = {passphraseOf(signer)};
    std::string none;
    std::string key = signer + "@example.com";
    ASSERT_EQ(encode(kText, kEncSign, key.c_str(), none), 1);
    EXPECT_EQ(calls().text.rfind("-----BEGIN PGP SIGNED MESSAGE-----", 0), 0u);
    EXPECT_NE(calls().text.find("Hallo Bob,"), std::string::npos);
    ASSERT_EQ(calls().asks.size(), 1u);
    EXPECT_EQ(calls().asks[0].keyId, keyset().shortId(signer));
    EXPECT_EQ(calls().asks[0].algorithm, signer == "alice" ? "RSA" : "");
    EXPECT_EQ(calls().asks[0].size, signer == "alice" ? "2048/2048 bits" : "255/255 bits");
    GpgRun r = gpg("--verify", calls().text);
    EXPECT_EQ(r.rc, 0);
    std::vector<std::string> valid = statusLine(r.status, "VALIDSIG");
    ASSERT_GE(valid.size(), 9u) << r.status;
    EXPECT_EQ(valid[8], "8");
    EXPECT_EQ(statusLine(r.status, "GOODSIG").at(1), keyset().keyId(signer));
  }
}

TEST_P(BothRings, WhatGpgEncryptsAndSignsTheLibraryDecryptsAndVerifies) {
  struct Case {
    std::string signer, recipient, gpgArgs;
    int32_t type;
  } cases[] = {
      {"bob", "alice", "--encrypt --sign --armor", 3},
      {"alice", "carol", "--encrypt --sign --armor", 3},
      {"alice", "bob", "--encrypt --sign", 3},  // binary
      {"alice", "", "--clearsign", 2},
      {"bob", "", "--sign --armor", 2},
      {"", "carol", "--encrypt --armor", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gpgArgs + " " + c.signer + " " + c.recipient);
    std::string args = c.gpgArgs;
    if (!c.signer.empty())
      args += " --local-user " + keyset().fingerprints.at(c.signer) + " --passphrase '" + passphraseOf(c.signer) + "'";
    if (!c.recipient.empty()) args += " --trust-model always --recipient " + keyset().fingerprints.at(c.recipient);
    GpgRun made = gpg(args, kText);
    ASSERT_EQ(made.rc, 0) << made.status;
    calls() = Calls{};
    if (!c.recipient.empty()) calls().passphrases = {passphraseOf(c.recipient)};
    ASSERT_EQ(decode(made.output), 1);
    EXPECT_EQ(calls().text, kText);
    EXPECT_EQ(calls().messageType, c.type);
    if (!c.recipient.empty()) {
      ASSERT_EQ(calls().asks.size(), 1u);
      EXPECT_EQ(calls().asks[0].keyId, keyset().shortId(c.recipient));
      EXPECT_FALSE(calls().asks[0].bad);
    }
    if (c.signer.empty()) {
      EXPECT_EQ(calls().status, pgpbridge::kSigNone);
      continue;
    }
    std::vector<std::string> created = statusLine(made.status, "SIG_CREATED");
    ASSERT_GE(created.size(), 6u);
    EXPECT_EQ(calls().status, pgpbridge::kSigGood);
    EXPECT_EQ(calls().sigKeyId, keyset().shortId(c.signer));
    EXPECT_EQ(calls().sigUserId, c.signer == "alice" ? "Alice Example <alice@example.com>" : "Bob Example <bob@example.com>");
    EXPECT_EQ(calls().sigCreated, pgpbridge::keyTimeText(static_cast<uint32_t>(std::stoul(created[5]))));
  }
}

TEST_F(BridgeTest, SignaturesOfKeysMissingOrUnusableAreReportedSo) {
  ql::testing::TempDir tmp;
  // rings that hold bob alone
  GpgRun onlyBob = gpg("--export " + keyset().fingerprints.at("bob"), "");
  std::string pub = tmp.write("bob.pkr", onlyBob.output);
  (void)onlyBob;
  GpgRun signedByAlice = gpg("--clearsign --local-user " + keyset().fingerprints.at("alice") + " --passphrase 'alice pass'", kText);
  ASSERT_EQ(signedByAlice.rc, 0);
  std::string emptySecret = tmp.write("none.skr", "");
  ASSERT_EQ(bridge.setKeyFilePaths(pub.c_str(), emptySecret.c_str()), 1);
  ASSERT_EQ(decode(signedByAlice.output), 1);
  EXPECT_EQ(calls().status, pgpbridge::kSigKeyUnknown);
  EXPECT_EQ(calls().sigKeyId, keyset().shortId("alice"));
  EXPECT_TRUE(calls().sigPointersNull[0]);
  EXPECT_TRUE(calls().sigPointersNull[1]);
  EXPECT_FALSE(calls().sigPointersNull[2]);
  EXPECT_EQ(calls().text, kText);

  // the expired key signed while it was valid: the key can no longer be used
  useRings(Rings::Pgp);
  GpgRun signedByOld = gpg("--faked-system-time 20150201T000000 --clearsign --local-user " +
                               keyset().fingerprints.at("old") + " --passphrase 'old pass'", kText);
  ASSERT_EQ(signedByOld.rc, 0) << signedByOld.status;
  calls() = Calls{};
  ASSERT_EQ(decode(signedByOld.output), 1);
  EXPECT_EQ(calls().status, pgpbridge::kSigKeyUnusable);
  EXPECT_EQ(calls().sigKeyId, keyset().shortId("old"));
  EXPECT_EQ(calls().sigUserId, "Old <old@example.com>");
}

}  // namespace
}  // namespace pgptest

namespace pgptest {
namespace {

TEST_F(BridgeTest, PgpMimeAndEncryptionToTheOwnKeyAreReadByGpg) {
  const std::string body = "Content-Type: text/plain; charset=ISO-8859-1\r\n\r\nGeheim.\r\n";
  // encrypted, to bob and, with option 8, to the signer alice as well
  calls() = Calls{};
  calls().passphrases = {"alice pass"};
  std::string to = "bob@example.com";
  ASSERT_EQ(encode(body, pgpbridge::kEncEncrypt | pgpbridge::kEncSign | pgpbridge::kEncMime | pgpbridge::kEncToSelf,
                   "alice@example.com", to), 1);
  const std::string& mime = calls().text;
  EXPECT_EQ(mime.rfind("Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"", 0), 0u);
  EXPECT_NE(mime.find("MIME-Version: 1.0\r\n"), std::string::npos);
  EXPECT_NE(mime.find("Content-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n"), std::string::npos);
  size_t begin = mime.find("-----BEGIN PGP MESSAGE-----");
  size_t end = mime.find("-----END PGP MESSAGE-----");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string armored = mime.substr(begin, end + 25 - begin);
  for (std::string who : {"bob", "alice"}) {
    GpgRun r = gpg("--passphrase '" + passphraseOf(who) + "' --decrypt", armored);
    EXPECT_EQ(r.rc, 0) << who;
    EXPECT_EQ(r.output, body) << who;
  }

  // signed only: multipart/signed whose second part is a detached signature of the first
  calls() = Calls{};
  calls().passphrases = {"bob pass"};
  std::string none;
  ASSERT_EQ(encode(body, pgpbridge::kEncSign | pgpbridge::kEncMime, "bob@example.com", none), 1);
  const std::string& signedMime = calls().text;
  EXPECT_EQ(signedMime.rfind("Content-Type: multipart/signed; micalg=pgp-sha256; protocol=\"application/pgp-signature\"", 0), 0u);
  size_t b = signedMime.find("boundary=\"") + 10;
  std::string boundary = signedMime.substr(b, signedMime.find('"', b) - b);
  size_t partStart = signedMime.find("--" + boundary + "\r\n") + boundary.size() + 4;
  size_t partEnd = signedMime.find("\r\n--" + boundary, partStart);
  std::string part = signedMime.substr(partStart, partEnd - partStart);
  EXPECT_EQ(part, body);
  size_t sigStart = signedMime.find("-----BEGIN PGP SIGNATURE-----");
  size_t sigEnd = signedMime.find("-----END PGP SIGNATURE-----");
  ASSERT_NE(sigStart, std::string::npos);
  ql::testing::TempDir tmp;
  std::string sig = tmp.write("part.asc", signedMime.substr(sigStart, sigEnd + 27 - sigStart));
  GpgRun r = gpg("--verify '" + sig + "'", part);
  EXPECT_EQ(r.rc, 0) << r.status;
  EXPECT_EQ(statusLine(r.status, "GOODSIG").at(1), keyset().keyId("bob"));
}

}  // namespace
}  // namespace pgptest
