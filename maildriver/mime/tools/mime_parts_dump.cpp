// Prints the part list of a raw message as the driver's MIME library sees it, one line per part:
// number, parent, media type, transfer encoding, decoded length, FNV-1a 64 hash of the decoded
// content. Used by the test that compares the library with Python's email package.
#include <cinttypes>
#include <cstdio>

#include "maildriver/mime/mime_message.h"

namespace {

class HashSink final : public ql::mail::ByteSink {
 public:
  void write(std::string_view bytes) override {
    for (char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
    length_ += bytes.size();
  }
  std::uint64_t hash() const { return hash_; }
  std::uint64_t length() const { return length_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
  std::uint64_t length_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mime_parts_dump MESSAGE\n");
    return 2;
  }
  ql::mail::MimeMessage msg;
  if (!msg.importFile(argv[1])) {
    std::fprintf(stderr, "import failed: %s\n", msg.lastErrorDetail().c_str());
    return 1;
  }
  for (int i = 0; i < msg.partCount(); ++i) {
    msg.selectPart(i);
    const auto& p = msg.part(i);
    HashSink sink;
    if (!msg.extractTo(sink)) {
      std::fprintf(stderr, "extract of part %d failed\n", i);
      return 1;
    }
    std::printf("%d\t%d\t%s\t%s\t%" PRIu64 "\t%016" PRIx64 "\n", i, p.parent, p.mediaType.c_str(),
                p.transferEncoding.empty() ? "-" : p.transferEncoding.c_str(), sink.length(), sink.hash());
  }
  return 0;
}
