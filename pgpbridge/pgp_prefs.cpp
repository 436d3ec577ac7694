#include "pgpbridge/pgp_prefs.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "base/text.h"

namespace pgpbridge {

using namespace pgpsdk;

std::vector<std::string> joinedPrefLines(std::string_view content) {
  std::string joined;
  joined.reserve(content.size());
  for (size_t i = 0; i < content.size(); ++i) {
    if (content.substr(i).starts_with(" \\\r\n") || content.substr(i).starts_with(" \\\n")) {
      size_t len = content[i + 2] == '\r' ? 4 : 3;
      if (!joined.empty() && joined.back() == '"') {
        joined.pop_back();  // "piece one" \ + "piece two" become one quoted value
        i += len;           // skips the opening quote of the next piece as well
      } else {
        i += len - 1;
      }
      continue;
    }
    joined += content[i];
  }
  std::vector<std::string> lines;
  std::istringstream in(joined);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool prefValue(const std::vector<std::string>& lines, std::string_view name, std::string& value) {
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || !ql::equalsNoCase(ql::trim(line.substr(0, eq)), name)) continue;
    std::string v = ql::trim(line.substr(eq + 1));
    if (v.ends_with(" \\")) v.resize(v.size() - 2);
    else if (v.ends_with("\\")) v.pop_back();
    v = ql::trim(v);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    value = v;
    return true;
  }
  return false;
}

std::string normaliseDefaultKeyId(std::string id) {
  if (id.size() < 2 || id[0] != '0' || (id[1] != 'x' && id[1] != 'X')) return id;
  size_t len = id.size();
  while (len > 2 && id[len - 1] == '0') --len;
  if (len <= 18) return id;
  id.resize(len);
  return "0x" + id.substr(id.size() - 16);
}

namespace {

bool loadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lines = joinedPrefLines(content);
  return !lines.empty();
}

}  // namespace

PGPError PrefsFile::read(unsigned mask, Preferences& prefs) const {
  std::vector<std::string> lines;
  if (!loadLines(fileName(), lines)) return kPGPError_PreferencesNotReadable;
  if (mask & kPrefPublicRing) prefValue(lines, "PublicKeyringFile", prefs.publicRing);
  if (mask & kPrefSecretRing) prefValue(lines, "PrivateKeyringFile", prefs.secretRing);
  if (mask & kPrefRandomSeed) prefValue(lines, "RNGSeedFile", prefs.randomSeed);
  if (mask & kPrefDefaultKey) {
    std::string id;
    if (prefValue(lines, "DefaultKeyID", id)) prefs.defaultKeyId = normaliseDefaultKeyId(id);
  }
  if (mask & kPrefGroupFile) prefs.groupFile = groupFileName();
  return kPGPError_NoErr;
}

PGPError PrefsFile::preferredAlgorithms(std::vector<int>& algorithms) const {
  algorithms.clear();
  std::vector<std::string> lines;
  if (!loadLines(fileName(), lines)) return kPGPError_PreferencesNotReadable;
  for (int i = 1; i <= 8; ++i) {
    std::string v;
    if (!prefValue(lines, "AllowedAlgorithmsList" + std::to_string(i), v)) break;
    int n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return kPGPError_PreferencesNotReadable;
    algorithms.push_back(n);
  }
  return kPGPError_NoErr;
}

int PrefsFile::hashAlgorithm() const {
  std::vector<std::string> lines;
  std::string v;
  if (!loadLines(fileName(), lines) || !prefValue(lines, "HashAlgorithm", v)) return 0;
  return static_cast<int>(ql::toInt(v, 0));
}

}  // namespace pgpbridge
