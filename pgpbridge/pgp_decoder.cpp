#include "pgpbridge/pgp_decoder.h"

namespace pgpbridge {

using namespace pgpsdk;

int statusRank(int32_t status) {
  switch (status) {
    case kSigBad: return 4;
    case kSigKeyUnknown: return 3;
    case kSigKeyUnusable: return 2;
    case kSigGood: return 1;
    default: return 0;
  }
}

namespace {

SigProps sigProps(const SignatureCheck& c) {
  SigProps s;
  s.created = c.created;
  s.createdText = keyTimeText(c.created);
  s.hash = c.hash;
  if (!c.key) {
    s.status = kSigKeyUnknown;
    s.keyId = shortKeyId(c.keyId);
    return s;
  }
  const KeyInfo& k = *c.key;
  s.keyId = shortKeyId(k.keyId);
  s.userId = k.primaryUserId;
  s.validity = k.validity;
  s.revoked = k.revoked;
  s.disabled = k.disabled;
  s.expired = k.expired;
  s.axiomatic = k.axiomatic;
  if (!k.canVerify) {
    s.status = kSigKeyUnusable;
    return s;
  }
  s.checked = true;
  s.verified = c.verified;
  s.status = c.verified ? kSigGood : kSigBad;
  return s;
}

class Handler : public DecodeHandler {
 public:
  Handler(PGPDecodeCustom& d, std::string& out, SigProps& sig) : d_(d), out_(out), sig_(sig) {}
  bool analysis(int section, Analysis type) override {
    if (d_.onGetAnalysis) d_.onGetAnalysis(section, type);
    return false;
  }
  bool passphrase(const std::vector<const KeyInfo*>& keys, bool bad, SecureBuffer& buffer) override {
    std::vector<KeyProps> list;
    for (const KeyInfo* k : keys) list.push_back(keyProps(*k));
    return d_.onEnterPassphrase && d_.onEnterPassphrase(list, buffer, bad);
  }
  void signature(const SignatureCheck& check) override {
    SigProps s = sigProps(check);
    if (statusRank(s.status) >= statusRank(sig_.status)) sig_ = s;
    if (d_.onGetSignature) d_.onGetSignature(s);
  }
  void output(std::string_view data) override { out_.append(data); }

 private:
  PGPDecodeCustom& d_;
  std::string& out_;
  SigProps& sig_;
};

}  // namespace

PGPError PGPDecodeCustom::decodeBuffer(const char* text, size_t length) {
  result_.clear();
  sig_ = SigProps{};
  if (!text) return kPGPError_BadParams;
  OpenRings open(rings_);
  if (open.error()) return open.error();
  Handler h(*this, result_, sig_);
  return decode(*rings_.db(), std::string_view(text, length), passThrough, h);
}

}  // namespace pgpbridge
