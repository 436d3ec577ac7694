#pragma once
// The test key set made by make_keyset.sh, gpg runs beside the library, and callbacks that
// record what the library hands them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "pgpbridge/bridge.h"
#include "pgpbridge/pgp_decoder.h"

namespace pgptest {

struct Keyset {
  std::string dir;
  std::map<std::string, std::string> fingerprints;  // name -> fingerprint
  std::string gnupg() const { return dir + "/gnupg"; }
  std::string pkr() const { return dir + "/pubring.pkr"; }
  std::string skr() const { return dir + "/secring.skr"; }
  std::string kbx() const { return gnupg() + "/pubring.kbx"; }
  // GnuPG's own secret keys are protected with OCB, which the engine cannot open yet; the
  // secret side of GnuPG's form is its classic secret ring, what gpg exports.
  std::string gpgSecring() const { return dir + "/secring.gpg"; }
  std::string keyId(const std::string& name) const { return fingerprints.at(name).substr(24); }
  std::string shortId(const std::string& name) const { return "0x" + fingerprints.at(name).substr(32); }
};

inline const Keyset& keyset() {
  static Keyset k = [] {
    Keyset s;
    const char* dir = std::getenv("QL_PGP_KEYSET");
    s.dir = dir ? dir : "";
    std::ifstream in(s.dir + "/keys.txt");
    std::string name, fpr;
    while (in >> name >> fpr) s.fingerprints[name] = fpr;
    return s;
  }();
  return k;
}

inline std::string passphraseOf(const std::string& name) { return (name == "jimbob" ? "jim" : name) + " pass"; }

struct GpgRun {
  int rc = -1;
  std::string output;
  std::string status;  // the --status-file lines
};

// Runs Debian's gpg on the key set's home with input as its file argument.
inline GpgRun gpg(const std::string& args, const std::string& input, const std::string& home = keyset().gnupg()) {
  ql::testing::TempDir tmp;
  std::string in = tmp.write("in", input);
  std::string cmd = "gpg --homedir '" + home + "' --batch --no-tty --yes --pinentry-mode loopback --status-file '" +
                    tmp.file("status") + "' --output '" + tmp.file("out") + "' " + args + " '" + in + "' 2>/dev/null";
  GpgRun r;
  int rc = std::system(cmd.c_str());
  r.rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.output = ql::testing::readFile(tmp.file("out"));
  r.status = ql::testing::readFile(tmp.file("status"));
  return r;
}

// The fields of the first status line with the keyword, split at blanks.
inline std::vector<std::string> statusLine(const std::string& status, const std::string& keyword) {
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("[GNUPG:] " + keyword + " ", 0) != 0 && line != "[GNUPG:] " + keyword) continue;
    std::vector<std::string> f;
    std::istringstream words(line.substr(9));
    std::string w;
    while (words >> w) f.push_back(w);
    return f;
  }
  return {};
}

// What the callbacks saw; one call of the library at a time.
struct Calls {
  std::vector<std::string> passphrases;  // given in turn; "<cancel>" cancels; "<overrun>" writes 600 bytes
  struct Ask {
    bool bad;
    std::string userId, keyId, algorithm, size;
    bool keyKnown;
  };
  std::vector<Ask> asks;
  int outputs = 0;
  std::string text;
  int32_t messageType = -1;
  int32_t status = -1;
  std::string sigCreated, sigUserId, sigKeyId;
  int32_t sigValidity = -1;
  bool sigPointersNull[3] = {false, false, false};
};

inline Calls& calls() {
  static Calls c;
  return c;
}

inline int32_t PGPB_STDCALL passphraseCallback(char* buffer, const PGPBKeyRecord* key, int32_t bad) {
  Calls& c = calls();
  Calls::Ask a{bad != 0, key && key->userId ? key->userId : "", key && key->keyId ? key->keyId : "",
               key && key->algorithm ? key->algorithm : "", key && key->size ? key->size : "",
               key && key->userId};
  c.asks.push_back(a);
  size_t i = c.asks.size() - 1;
  if (i >= c.passphrases.size() || c.passphrases[i] == "<cancel>") return -1;
  if (c.passphrases[i] == "<overrun>") {
    std::memset(buffer, 'x', 600);  // no NUL, far past the 256 bytes
    return 0;
  }
  std::strcpy(buffer, c.passphrases[i].c_str());
  return 0;
}

inline void PGPB_STDCALL encodeOutput(const char* text, int32_t length) {
  calls().outputs++;
  calls().text.assign(text, static_cast<size_t>(length));
}

inline void PGPB_STDCALL decodeOutput(const char* text, int32_t length, int32_t type, const PGPBSignatureRecord* sig) {
  Calls& c = calls();
  c.outputs++;
  c.text.assign(text, static_cast<size_t>(length));
  c.messageType = type;
  c.status = sig->status;
  c.sigPointersNull[0] = !sig->created;
  c.sigPointersNull[1] = !sig->userId;
  c.sigPointersNull[2] = !sig->keyId;
  c.sigCreated = sig->created ? sig->created : "";
  c.sigUserId = sig->userId ? sig->userId : "";
  c.sigKeyId = sig->keyId ? sig->keyId : "";
  c.sigValidity = sig->validity;
}

// A loaded bridge on the key set's rings in the given form, its preferences in a folder of
// its own.
class BridgeTest : public ::testing::Test {
 public:
  enum class Rings { Pgp, GnuPG };

 protected:
  void SetUp() override {
    ASSERT_FALSE(keyset().fingerprints.empty()) << "no key set in QL_PGP_KEYSET";
    calls() = Calls{};
    bridge.setLoadOutcome(0, true, pgpbridge::versionText("1.0.0.0", true));
    bridge.rings().prefs().setFolder(prefsDir.dir());
    useRings(Rings::Pgp);
  }
  void useRings(Rings form) {
    if (form == Rings::Pgp) ASSERT_EQ(bridge.setKeyFilePaths(keyset().pkr().c_str(), keyset().skr().c_str()), 1);
    else ASSERT_EQ(bridge.setKeyFilePaths(keyset().kbx().c_str(), keyset().gpgSecring().c_str()), 1);
  }
  void writePrefs(const std::string& content) { prefsDir.write("PGPprefs.txt", content); }

  int32_t encode(const std::string& data, uint8_t options, const char* signKey, std::string& recipients) {
    std::vector<char> buf(recipients.begin(), recipients.end());
    buf.push_back('\0');
    int32_t r = bridge.encodeBuffer(data.data(), static_cast<int32_t>(data.size()), options, signKey, buf.data(),
                                    passphraseCallback, encodeOutput);
    recipients = buf.data();
    return r;
  }
  int32_t decode(const std::string& data, uint8_t options = 0) {
    return bridge.decodeBuffer(data.data(), static_cast<int32_t>(data.size()), options, passphraseCallback, decodeOutput);
  }

  pgpbridge::Bridge bridge;
  ql::testing::TempDir prefsDir;
};

}  // namespace pgptest
