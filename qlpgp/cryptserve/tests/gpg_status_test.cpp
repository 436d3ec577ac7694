/*
 * Checks how gpg status-file text becomes results. parseStatus gathers StatusFacts, then
 * decodeResult and encodeResult combine those facts with gpg's exit code and whether output was
 * written to give one result code. For a successful decryption, messageKind, signatureInfo and
 * facts.signature describe the message. Further cases cover percent unescaping, status time
 * stamps, colon key listings judged by keyCheckResult, and hasPgp2Mode on version text.
 */
#include "qlpgp/cryptserve/gpg_status.h"

#include <gtest/gtest.h>

namespace ql::cryptserve {
namespace {

// One decryption case: the status text, gpg's exit code, whether the output file was written, and
// the expected result code, message kind, signature state and signer text.
struct DecodeCase {
  const char* name;
  const char* status;
  int exitCode;
  bool written;
  int code, kind, signature;
  const char* info;
};

TEST(GpgStatus, DecodeResultsFromStatusLines) {
  // A bad, unknown or revoked signature still decodes as kSuccess when output was written, even
  // with exit code 1 or 2; only the signature field carries the problem. A signature by an expired
  // key counts as good. The numbers on ERROR lines set a wrong passphrase apart from a missing one
  // or a cancel. The ERROR form and the BAD_PASSPHRASE form both give kPassphraseWrong.
  const DecodeCase cases[] = {
      {"encrypted only",
       "[GNUPG:] ENC_TO FE2844B3D432518F 18 0\n[GNUPG:] BEGIN_DECRYPTION\n[GNUPG:] DECRYPTION_OKAY\n"
       "[GNUPG:] END_DECRYPTION\n",
       0, true, kSuccess, kEncrypted, kNoSignature, ""},
      {"encrypted and signed",
       "[GNUPG:] ENC_TO 1 18 0\n[GNUPG:] DECRYPTION_OKAY\n[GNUPG:] GOODSIG 6CF9AD3F6CCC5C69 Bob %3Cbob@x%3E\n"
       "[GNUPG:] VALIDSIG 0F23 2026-12-13 1797188289 0 4 0 22 8 01 0F23\n",
       0, true, kSuccess, kEncryptedAndSigned, kGoodSignature, "Bob <bob@x> (0x6CF9AD3F6CCC5C69)"},
      {"bad signature", "[GNUPG:] BADSIG AB12 Eve <e@x>\n", 1, true, kSuccess, kSigned, kBadSignature,
       "Eve <e@x> (0xAB12)"},
      {"unknown key", "[GNUPG:] ERRSIG AB12 22 8 01 1797188289 9 -\n[GNUPG:] NO_PUBKEY AB12\n", 2, true, kSuccess,
       kSigned, kKeyNotAvailable, "0xAB12"},
      {"expired key", "[GNUPG:] EXPKEYSIG CD34 Old <o@x>\n", 0, true, kSuccess, kSigned, kGoodSignature,
       "Old <o@x> (0xCD34)"},
      {"revoked key", "[GNUPG:] REVKEYSIG CD34 Gone <g@x>\n", 0, true, kSuccess, kSigned, kBadSignature,
       "Gone <g@x> (0xCD34)"},
      {"wrong passphrase gpg 2",
       "[GNUPG:] ENC_TO 1 18 0\n[GNUPG:] ERROR pkdecrypt_failed 67108875\n[GNUPG:] DECRYPTION_FAILED\n", 2, false,
       kPassphraseWrong, 0, 0, ""},
      {"wrong passphrase gpg 1", "[GNUPG:] ENC_TO 1 1 0\n[GNUPG:] BAD_PASSPHRASE 1\n[GNUPG:] DECRYPTION_FAILED\n", 2,
       false, kPassphraseWrong, 0, 0, ""},
      {"no passphrase", "[GNUPG:] ENC_TO 1 18 0\n[GNUPG:] ERROR pkdecrypt_failed 67109041\n", 2, false,
       kPassphraseMissing, 0, 0, ""},
      {"cancelled", "[GNUPG:] ENC_TO 1 18 0\n[GNUPG:] ERROR pkdecrypt_failed 67108963\n", 2, false, kCancelled, 0, 0,
       ""},
      {"not for us", "[GNUPG:] ENC_TO 1 18 0\n[GNUPG:] NO_SECKEY 1\n[GNUPG:] DECRYPTION_FAILED\n", 2, false,
       kNoMatchingKey, 0, 0, ""},
      {"broken data", "[GNUPG:] BEGIN_DECRYPTION\n[GNUPG:] DECRYPTION_FAILED\n", 2, false, kDecryptionError, 0, 0, ""},
      {"no PGP data", "[GNUPG:] NODATA 1\n[GNUPG:] FAILURE decrypt 58\n", 2, false, kNoData, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusFacts facts = parseStatus(c.status);
    const int code = decodeResult(facts, c.exitCode, c.written);
    EXPECT_EQ(code, c.code);
    // Kind, signature and signer are checked only on success; the failing cases leave them 0 in
    // the table.
    if (code != kSuccess) continue;
    EXPECT_EQ(messageKind(facts), c.kind);
    EXPECT_EQ(facts.signature, c.signature);
    // The signer text is the unescaped user id followed by the key id as 0x... in parentheses.
    // When only ERRSIG and NO_PUBKEY name the key, it is just 0x and the key id.
    EXPECT_EQ(signatureInfo(facts), c.info);
  }
}

// Encoding succeeds only with exit code 0 and the output written; the same clean status with
// written false gives kGeneralError. Invalid or missing recipients give kRecipientKeys and an
// invalid signer gives kKeyUnusable. The number on a FAILURE sign line chooses between passphrase,
// cancel and general signing errors. Empty status gives kGeneralError.
TEST(GpgStatus, EncodeResultsFromStatusLines) {
  const struct {
    const char* status;
    int exitCode;
    bool written;
    int code;
  } cases[] = {
      {"[GNUPG:] BEGIN_ENCRYPTION 2 9\n[GNUPG:] END_ENCRYPTION\n", 0, true, kSuccess},
      {"[GNUPG:] BEGIN_ENCRYPTION 2 9\n[GNUPG:] END_ENCRYPTION\n", 0, false, kGeneralError},
      {"[GNUPG:] INV_RECP 0 nobody@x\n[GNUPG:] FAILURE encrypt 53\n", 2, false, kRecipientKeys},
      {"[GNUPG:] NO_RECP 0\n", 2, false, kRecipientKeys},
      {"[GNUPG:] INV_SGNR 9 nobody@x\n[GNUPG:] FAILURE sign 17\n", 2, false, kKeyUnusable},
      {"[GNUPG:] BEGIN_SIGNING H8\n[GNUPG:] FAILURE sign 67108875\n", 2, false, kPassphraseWrong},
      {"[GNUPG:] BEGIN_SIGNING H8\n[GNUPG:] FAILURE sign 67109041\n", 2, false, kPassphraseMissing},
      {"[GNUPG:] BEGIN_SIGNING H8\n[GNUPG:] FAILURE sign 67108963\n", 2, false, kCancelled},
      {"[GNUPG:] BEGIN_SIGNING H8\n[GNUPG:] FAILURE sign 33554522\n", 2, false, kSigningError},
      {"", 2, false, kGeneralError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(encodeResult(parseStatus(c.status), c.exitCode, c.written), c.code);
  }
}

// Lines without the [GNUPG:] prefix are ignored and CRLF line ends are accepted. The first
// signature line fixes signature, key id and user id, so the later BADSIG does not override
// GOODSIG. The time is taken from the third word after VALIDSIG.
TEST(GpgStatus, OnlyStatusLinesCountAndTheFirstSignatureWins) {
  const StatusFacts facts = parseStatus(
      "gpg: BADSIG in a message text\r\n[GNUPG:] GOODSIG 11 First\r\n[GNUPG:] BADSIG 22 Second\r\n"
      "[GNUPG:] VALIDSIG F 2026-12-13 20261213T185700 0\r\n");
  EXPECT_EQ(facts.signature, kGoodSignature);
  EXPECT_EQ(facts.signerKeyId, "11");
  EXPECT_EQ(facts.signerUserId, "First");
  EXPECT_EQ(facts.signatureTime, "20261213T185700");
}

TEST(GpgStatus, EscapesAndTimeStamps) {
  // A percent escape needs two hex digits. A lone %, an invalid pair such as %zz and a cut-off %4
  // are all kept as written.
  EXPECT_EQ(unescapeStatus("J%C3%BCrgen %3Cj@x%3E 100%"), "J\xC3\xBCrgen <j@x> 100%");
  EXPECT_EQ(unescapeStatus("%zz%4"), "%zz%4");
  // Times come either as plain seconds or in a compact form with a T between date and time. Empty
  // or malformed text gives -1.
  EXPECT_EQ(statusTimeSeconds("1797188289"), 1797188289);
  EXPECT_EQ(statusTimeSeconds("19700101T000000"), 0);
  EXPECT_EQ(statusTimeSeconds("20000301T010203"), 951872523);
  EXPECT_EQ(statusTimeSeconds(""), -1);
  EXPECT_EQ(statusTimeSeconds("12ab"), -1);
}

// In these listings, a pub key whose validity field is e or r is unusable. So is one whose
// capability field lacks an upper-case E, or one that includes D. One usable key among several is
// enough, and a listing with no pub line gives kNoMatchingKey.
TEST(GpgStatus, KeyListingsTellUsableExpiredRevokedAndMissingKeys) {
  const struct {
    const char* listing;
    int code;
  } cases[] = {
      {"tru::1:0:0:1:3\npub:u:255:22:6CF9:1797:::u:::scESC:::+:::ed25519:::0:\nsub:u:255:18:FE28:1797::::::e:\n",
       kSuccess},
      {"pub:e:255:22:AAAA:1420070400:1433116800::u:::sc:::+:::ed25519:::0:\nsub:e:255:18:BBBB::::::::e:\n",
       kKeyUnusable},
      {"pub:r:255:22:AAAA:1797::::::sc:::::::ed25519:::0:\n", kKeyUnusable},
      {"pub:u:255:22:AAAA:1797:::u:::scSC:::::::ed25519:::0:\n", kKeyUnusable},  // signs only
      {"pub:u:255:22:AAAA:1797:::u:::scESCD:::::::ed25519:::0:\n", kKeyUnusable},  // disabled
      {"pub:e:1:1:A:1:::::sc:\npub:f:255:22:B:1:::u:::scESC:\n", kSuccess},  // one of two can
      {"tru::1:0:0:1:3\n", kNoMatchingKey},
      {"", kNoMatchingKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    EXPECT_EQ(keyCheckResult(c.listing), c.code);
  }
}

TEST(GpgStatus, Pgp2ModeOnlyInGnuPG1) {
  // Only the version 1 line reports PGP 2 mode; the version 2 line and unrecognised text do not.
  EXPECT_TRUE(hasPgp2Mode("gpg (GnuPG) 1.4.23\nCopyright (C) 2015"));
  EXPECT_FALSE(hasPgp2Mode("gpg (GnuPG) 2.2.40\nlibgcrypt 1.10.1"));
  EXPECT_FALSE(hasPgp2Mode("not a gpg"));
}

}  // namespace
}  // namespace ql::cryptserve
