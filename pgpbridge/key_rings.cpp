#include "pgpbridge/key_rings.h"

#include <ctime>

#include "base/text.h"

namespace pgpbridge {

using namespace pgpsdk;

std::string shortKeyId(std::string_view keyId) {
  return "0x" + std::string(keyId.size() > 8 ? keyId.substr(keyId.size() - 8) : keyId);
}

std::string fingerprintText(std::string_view hex) {
  std::string out;
  size_t groups = hex.size() / 4;
  for (size_t g = 0; g < groups; ++g) {
    if (g > 0) out += g == groups / 2 ? "  " : " ";
    out.append(hex.substr(g * 4, 4));
  }
  return out;
}

std::string sizeText(const KeyInfo& key) {
  if (key.subkeyBits > 0) return std::to_string(key.subkeyBits) + "/" + std::to_string(key.bits) + " bits";
  return std::to_string(key.bits) + " bits";
}

std::string algorithmText(int algorithm) {
  if (algorithm >= 1 && algorithm <= 3) return "RSA";
  if (algorithm >= 16 && algorithm <= 18) return "DH/DSS";
  return "";
}

std::string keyTimeText(uint32_t time) {
  static const char* const days[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  static const char* const months[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  std::time_t t = time;
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d, %02d:%02d:%02d", days[tm.tm_wday % 7], tm.tm_mday,
                months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

KeyProps keyProps(const KeyInfo& key) {
  KeyProps p;
  p.key = &key;
  p.shortKeyId = shortKeyId(key.keyId);
  p.userId = key.primaryUserId.substr(0, 255);
  p.fingerprint = fingerprintText(key.fingerprint);
  p.sizeText = sizeText(key);
  p.algorithm = key.algorithm == kAlgDSA && p.sizeText.find('/') != std::string::npos ? 18 : key.algorithm;
  return p;
}

bool passesFilter(const KeyInfo& key, unsigned filter) {
  bool ok = true;
  if (filter & kFilterCanEncrypt) ok = key.canEncrypt;
  else if (filter & kFilterCanDecrypt) ok = key.canDecrypt;
  else if (filter & kFilterCanSign) ok = key.canSign;
  else if (filter & kFilterCanVerify) ok = key.canVerify;
  else if (filter & kFilterNotDisabled) ok = !key.disabled;
  else if (filter & kFilterDisabled) ok = key.disabled;
  if (!ok) return false;
  if (filter & kFilterDSS) return key.algorithm == kAlgDSA;
  if (filter & kFilterRSA) return key.algorithm == kAlgRSA;
  if (filter & kFilterV4) return key.version == 4;
  if (filter & kFilterPGP2) return key.version <= 3;
  return true;
}

namespace {

bool isKeyIdText(std::string_view t) {
  if ((t.size() != 10 && t.size() != 18) || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return false;
  for (char c : t.substr(2))
    if (ql::hexDigitValue(c) < 0) return false;
  return true;
}

bool endsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && ql::equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

}  // namespace

bool textNamesKey(std::string_view text, const KeyInfo& key) {
  if (isKeyIdText(text)) {
    std::string_view id = text.substr(2);
    if (endsWithNoCase(key.keyId, id)) return true;
    for (const std::string& s : key.subkeyIds)
      if (endsWithNoCase(s, id)) return true;
    return false;
  }
  std::string address = addressOf(text);
  if (!address.empty()) {
    for (const UserId& u : key.userIds)
      if (ql::equalsNoCase(addressOf(u.name), address)) return true;
    return false;
  }
  std::string needle = ql::toLowerAnsi(text);
  for (const UserId& u : key.userIds)
    if (ql::toLowerAnsi(u.name).find(needle) != std::string::npos) return true;
  return false;
}

PGPError KeyRings::setKeyFilePaths(const char* publicPath, const char* secretPath) {
  if (!publicPath || !secretPath) return kPGPError_KeyRingsNotAvailable;
  publicPath_ = publicPath;
  secretPath_ = secretPath;
  return kPGPError_NoErr;
}

PGPError KeyRings::open() {
  if (!loaded_) return kPGPError_KeyRingsNotAvailable;
  if (count_ > 0) {
    ++count_;
    return kPGPError_NoErr;
  }
  std::string pub = publicPath_, sec = secretPath_;
  if (pub.empty() || sec.empty()) {
    Preferences p;
    if (PGPError e = prefs_.read(kPrefPublicRing | kPrefSecretRing | kPrefGroupFile, p)) return e;
    pub = p.publicRing;
    sec = p.secretRing;
    if (groupPath_.empty()) groupPath_ = p.groupFile;
  }
  if (pub.empty()) return kPGPError_KeyRingsNotAvailable;
  if (PGPError e = KeyDB::open(pub, sec, db_)) return e;
  count_ = 1;
  return kPGPError_NoErr;
}

void KeyRings::close() {
  if (count_ == 1) db_.reset();
  if (count_ > 0) --count_;
}

PGPError KeyRings::findKeys(const char* text, unsigned filter, std::vector<const KeyInfo*>& found) {
  found.clear();
  if (!db_) return kPGPError_KeyRingsNotAvailable;
  const auto& keys = db_->keys();
  if (!text) {
    for (const KeyInfo& k : keys)
      if (passesFilter(k, filter)) found.push_back(&k);
    return kPGPError_NoErr;
  }
  std::vector<bool> named(keys.size(), false);
  for (const std::string& raw : ql::split(ql::replaceAll(text, "\r", ""), '\n')) {
    std::string line = ql::trim(raw);
    if (line.empty()) continue;
    bool any = false;
    for (size_t i = 0; i < keys.size(); ++i)
      if (textNamesKey(line, keys[i])) named[i] = any = true;
    if (!any) return kPGPError_BadParams;
  }
  for (size_t i = 0; i < keys.size(); ++i)
    if (named[i] && passesFilter(keys[i], filter)) found.push_back(&keys[i]);
  return kPGPError_NoErr;
}

}  // namespace pgpbridge
