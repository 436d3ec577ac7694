// Fuzzes the whole import of one raw message into a temporary folder: a run either stores a
// mail file that the shared reader takes back, with every attachment it names present, or
// fails and leaves nothing behind; scratch files never stay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "maildriver/import_run.h"
#include "maildriver/mailfile/mail_file_reader.h"

namespace {

namespace fs = std::filesystem;

class FixedClock final : public ql::Clock {
 public:
  ql::LocalTime now() const override { return {2024, 5, 6, 7, 8, 9}; }
};

class SteppingRandom final : public ql::RandomSource {
 public:
  double uniform() override {
    next_ += 0.3819660113;
    if (next_ >= 1) next_ -= 1;
    return next_;
  }

 private:
  double next_ = 0;
};

const fs::path& root() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "qlmd_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { fs::remove_all(root()); });
    return fs::path(pattern);
  }();
  return dir;
}

bool isEmpty(const fs::path& dir) { return fs::is_empty(dir); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path base = root();
  for (const char* d : {"user", "in", "attach", "temp"}) {
    fs::remove_all(base / d);
    fs::create_directories(base / d);
  }
  const std::string source = (base / "mail.eml").string();
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  ql::mail::ImportRequest request;
  request.sourceFile = source;
  request.dirUser = (base / "user").string() + "/";
  request.dirDest = (base / "in").string();
  request.dirAttach = (base / "attach").string();
  request.dirTemp = (base / "temp").string();
  request.account = "Fuzz";
  FixedClock clock;
  SteppingRandom random;
  const ql::mail::ImportOutcome out = ql::mail::importMail(request, {clock, random, {}, {}});

  if (!isEmpty(base / "temp")) __builtin_trap();
  if (!out.ok) {
    if (!isEmpty(base / "in") || !isEmpty(base / "attach")) __builtin_trap();
    return 0;
  }
  std::string error;
  auto mail = ql::mail::readStoredMail((base / "in" / out.text).string(), error);
  if (!mail) __builtin_trap();
  if (!ql::mail::missingAttachments(*mail, (base / "attach").string() + "/").empty()) __builtin_trap();
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(base / "attach")) ++files;
  if (files != mail->attachments.size()) __builtin_trap();
  return 0;
}
