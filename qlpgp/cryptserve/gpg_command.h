#pragma once
// The argument lists the server runs gpg with. Every run is non-interactive (--batch, --no-tty),
// reads its input from a regular file, writes its output and its status lines to files of the
// run's private folder, and takes a passphrase only from an inherited pipe (--passphrase-fd).
#include <string>
#include <vector>

namespace ql::cryptserve {

struct GpgSettings {
  std::string publicKeyRing;  // empty: gpg's own rings
  std::string secretKeyRing;
  bool armorOutput = false;
  bool textMode = false;
  std::string charset;
};

// The files of one run.
struct RunFiles {
  std::string input, output, status;
};

enum class EncodeMode { Encrypt, EncryptAndSign, Sign };

// `passphraseFd` is the pipe's number in the child (a handle value on Windows); empty for a run
// that never needs a passphrase.
std::vector<std::string> encodeArguments(const GpgSettings& settings, const RunFiles& files, EncodeMode mode,
                                         const std::vector<std::string>& recipients, const std::string& signingKey,
                                         const std::string& passphraseFd);
std::vector<std::string> decodeArguments(const GpgSettings& settings, const RunFiles& files,
                                         const std::string& passphraseFd);
std::vector<std::string> keyListArguments(const GpgSettings& settings, const std::string& key);
std::vector<std::string> versionArguments();

// A Windows command line of `program` and `arguments` that the C runtime splits back into the
// same words: words with blanks, tabs or quotes are quoted, backslashes before quotes doubled.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// A string that is wiped when it goes: for passphrases.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { other.clear(); }
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { clear(); }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  void clear();

 private:
  std::string text_;
};

// Overwrites `bytes` so that the compiler cannot leave the stores out.
void wipe(void* bytes, std::size_t size);

}  // namespace ql::cryptserve
