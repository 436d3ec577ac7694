#include "pgpbridge/pgp_encoder.h"

#include <algorithm>

#include "base/text.h"

namespace pgpbridge {

using namespace pgpsdk;

PGPError PGPEncodeCustom::keyEncryptBuffer(const char* text, size_t length, bool sign) {
  return encode(text, length, sign, true, false);
}

PGPError PGPEncodeCustom::clearSignBuffer(const char* text, size_t length) {
  armor = true;
  textMode = true;
  return encode(text, length, true, false, true);
}

PGPError PGPEncodeCustom::encode(const char* text, size_t length, bool sign, bool encrypt, bool clearSign) {
  result_.clear();
  if (!text) return kPGPError_BadParams;
  OpenRings open(rings_);
  if (open.error()) return open.error();
  const KeyDB& db = *rings_.db();
  Preferences prefs;
  rings_.prefs().read(kPrefDefaultKey | kPrefGroupFile, prefs);

  EncodeJob job;
  job.input = std::string_view(text, length);
  job.encrypt = encrypt;
  job.sign = sign;
  job.clearSign = clearSign;
  job.compress = encrypt;
  job.armor = armor;
  job.mime = mime;
  job.textMode = textMode;
  job.omitMimeVersion = omitMimeVersion;
  job.eyesOnly = eyesOnly;
  job.comment = comment;
  job.version = versionString;

  SecureBuffer passphrase;
  const KeyInfo* signer = nullptr;
  // the signing secret, once unlocked, is locked again on every way out
  struct Relock {
    const KeyDB& db;
    const KeyInfo* key = nullptr;
    ~Relock() {
      if (key) lockSigningKey(db, *key);
    }
  } relock{db};
  if (sign) {
    std::vector<const KeyInfo*> signers;
    rings_.findKeys(nullptr, kFilterCanSign, signers);
    if (signers.empty()) return kPGPError_SecretKeyNotFound;
    auto named = [&](const std::string& t) -> const KeyInfo* {
      if (t.empty()) return nullptr;
      for (const KeyInfo* k : signers)
        if (textNamesKey(t, *k)) return k;
      return nullptr;
    };
    const KeyInfo* chosen = named(signKeyId);
    if (!chosen) chosen = named(prefs.defaultKeyId);
    if (chosen) {
      signKeyId = chosen->keyId;
      std::stable_partition(signers.begin(), signers.end(), [&](const KeyInfo* k) { return k == chosen; });
    }
    std::vector<KeyProps> list;
    for (const KeyInfo* k : signers) list.push_back(keyProps(*k));
    bool bad = false;
    for (;;) {
      passphrase.wipe();
      if (!onEnterPassphrase || !onEnterPassphrase(list, passphrase, bad)) return kPGPError_UserAbort;
      signer = signers.front();
      signKeyId = signer->keyId;
      if (passphraseIsValid(db, *signer, passphrase.text().data(), true)) {
        relock.key = signer;
        break;
      }
      bad = true;
    }
    job.signer = signer;
    job.passphrase = passphrase.text().data();
    usedHash_ = secureHash(rings_.prefs().hashAlgorithm());
    job.hash = usedHash_;
  }
  if (encrypt) {
    std::vector<std::string> lines = encryptKeyIds;
    if (encryptToSelf) {
      if (signer && signer->canEncrypt) lines.push_back("0x" + signer->keyId);
      else if (!prefs.defaultKeyId.empty()) lines.push_back(prefs.defaultKeyId);
    }
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    std::vector<const KeyInfo*> named;
    if (PGPError e = rings_.findKeys(all.c_str(), 0, named)) return e;
    for (const KeyInfo* k : named)
      if (!k->canEncrypt) {
        // a line may name usable and unusable keys alike: only the usable ones are taken,
        // and a line naming none of them is refused
        continue;
      } else {
        job.recipients.push_back(k);
      }
    for (const std::string& l : lines) {
      std::string t = ql::trim(l);
      if (t.empty()) continue;
      bool usable = std::any_of(job.recipients.begin(), job.recipients.end(),
                                [&](const KeyInfo* k) { return textNamesKey(t, *k); });
      if (!usable) return kPGPError_NoUsableKey;
    }
    if (job.recipients.empty()) return kPGPError_NoUsableKey;
    rings_.prefs().preferredAlgorithms(job.preferredCiphers);
  }
  PGPError e = pgpsdk::encode(db, job, result_);
  passphrase.wipe();
  return e;
}

}  // namespace pgpbridge
