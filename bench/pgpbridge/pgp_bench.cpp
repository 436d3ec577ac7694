// The library's side of bench/pgpbridge/run: encrypts and signs every file of a folder to bob
// as alice, or decrypts and verifies every file of a folder as bob, through the exports' core.
// usage: pgp_bench encrypt|decrypt PUBRING SECRING IN_DIR OUT_DIR
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pgpbridge/bridge.h"

namespace {

std::string output;
const char* passphrase = "";
int32_t PGPB_STDCALL onPassphrase(char* buffer, const PGPBKeyRecord*, int32_t bad) {
  if (bad) return 1;
  std::strcpy(buffer, passphrase);
  return 0;
}
void PGPB_STDCALL onEncoded(const char* text, int32_t length) { output.assign(text, size_t(length)); }
int32_t lastStatus = 0;
void PGPB_STDCALL onDecoded(const char* text, int32_t length, int32_t, const PGPBSignatureRecord* sig) {
  output.assign(text, size_t(length));
  lastStatus = sig->status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  std::string mode = argv[1];
  pgpbridge::Bridge bridge;
  bridge.setLoadOutcome(0, true, pgpbridge::versionText("bench", true));
  bridge.setKeyFilePaths(argv[2], argv[3]);
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(argv[4])) files.push_back(e.path());
  int good = 0;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t r;
    if (mode == "encrypt") {
      passphrase = "alice pass";
      char to[] = "bob@example.com";
      r = bridge.encodeBuffer(data.data(), int32_t(data.size()), 3, "alice@example.com", to, onPassphrase, onEncoded);
    } else {
      passphrase = "bob pass";
      r = bridge.decodeBuffer(data.data(), int32_t(data.size()), 0, onPassphrase, onDecoded);
      if (r == 1 && lastStatus != 2) r = -1;
    }
    if (r != 1) {
      std::fprintf(stderr, "%s: %d\n", f.string().c_str(), r);
      return 1;
    }
    std::ofstream(std::filesystem::path(argv[5]) / f.filename(), std::ios::binary) << output;
    ++good;
  }
  std::printf("%d mails\n", good);
  return 0;
}
