// The decode path over arbitrary armoured and binary data: every section kind, decryption with a
// key at hand whose secret needs no passphrase, signatures. No crash, no hang, bounded memory.
// fuzz-libs: -lrnp
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pgpbridge/sdk/pgp_decode.h"

namespace {

// made by gpg for this target alone: Ed25519 with a Curve25519 subkey, no passphrase
const char kSecretKey[] = R"(
-----BEGIN PGP PRIVATE KEY BLOCK-----

lFgEax6RORYJKwYBBAHaRw8BAQdAYfaiZcwxSn07UMEEB8oz+SSIjVmXYPWDIO5M
6YFe5jsAAP0eFUB1tiyua2Om7dU4S9CDqxJgc0rNjxukqRW9zRGyzBBNtBdGdXp6
IDxmdXp6QGV4YW1wbGUuY29tPoiQBBMWCAA4FiEERYYAPjTwG/nms9ggPizNIbca
5+YFAmsekTkCGwMFCwkIBwIGFQoJCAsCBBYCAwECHgECF4AACgkQPizNIbca5+ZM
rgD+MwjWdXsj+leSBxxjU4YAXxGZm2mxCihOvfffO/mGvpoBAKoKivX90VChcWzy
tMcKtWYoIzYPBvwMWmY8Bocj1hQKnF0Eax6RORIKKwYBBAGXVQEFAQEHQCB8Any8
nj5VAvupnY3+7Cfc4xRyQdWIXmGDcgmNHAANAwEIBwAA/3AN6KI1MyEliz+x3Dqr
rsIBLLyCeQbDAVyDZB5sCMaYDkGIeAQYFggAIBYhBEWGAD408Bv55rPYID4szSG3
GufmBQJrHpE5AhsMAAoJED4szSG3GufmWiUBAI6dh1M5IA32EkWtVYUSH4/ZMIfj
cyHm9E/1fNR+N3n9AP9/m7l82OfJTGLtWpBNiHO0upfaGmEpdOmPW2icxZ8FCw==
=Tawm
-----END PGP PRIVATE KEY BLOCK-----
)";

class Handler : public pgpsdk::DecodeHandler {
 public:
  bool passphrase(const std::vector<const pgpsdk::KeyInfo*>&, bool bad, pgpsdk::SecureBuffer&) override { return !bad; }
  bool analysis(int, pgpsdk::Analysis) override { return false; }
  void output(std::string_view data) override { total += data.size(); }
  size_t total = 0;
};

const pgpsdk::KeyDB& keys() {
  static std::unique_ptr<pgpsdk::KeyDB> db = [] {
    std::unique_ptr<pgpsdk::KeyDB> d;
    pgpsdk::KeyDB::fromMemory(kSecretKey, kSecretKey, d);
    return d;
  }();
  return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int options = 0; options < 2; ++options) {
    pgpsdk::DecodeOptions o;
    o.passThroughKeys = o.passThroughClearSigned = o.passThroughUnrecognised = options == 1;
    Handler h;
    pgpsdk::decode(keys(), input, o, h);
  }
  return 0;
}
