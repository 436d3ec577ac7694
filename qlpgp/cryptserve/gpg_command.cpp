#include "qlpgp/cryptserve/gpg_command.h"

namespace ql::cryptserve {
namespace {

std::vector<std::string> common(const GpgSettings& s, const std::string& status) {
  std::vector<std::string> a = {"--batch", "--no-tty", "--yes", "--status-file", status};
  if (!s.publicKeyRing.empty()) {
    a.insert(a.end(), {"--no-default-keyring", "--keyring", s.publicKeyRing});
  }
  // GnuPG 2 keeps secret keys in its agent and ignores this with a warning; GnuPG 1 uses it
  if (!s.secretKeyRing.empty()) a.insert(a.end(), {"--secret-keyring", s.secretKeyRing});
  if (!s.charset.empty()) a.insert(a.end(), {"--charset", s.charset});
  return a;
}

void passphrase(std::vector<std::string>& a, const std::string& fd) {
  if (fd.empty()) return;
  a.insert(a.end(), {"--pinentry-mode", "loopback", "--passphrase-fd", fd});
}

}  // namespace

std::vector<std::string> encodeArguments(const GpgSettings& s, const RunFiles& files, EncodeMode mode,
                                         const std::vector<std::string>& recipients, const std::string& signingKey,
                                         const std::string& passphraseFd) {
  auto a = common(s, files.status);
  passphrase(a, passphraseFd);
  // keys of a mail client's key ring are rarely certified; the user picked the recipients
  if (mode != EncodeMode::Sign) a.insert(a.end(), {"--trust-model", "always"});
  if (s.textMode) a.push_back("--textmode");
  if (!signingKey.empty() && mode != EncodeMode::Encrypt) a.insert(a.end(), {"--local-user", signingKey});
  if (mode != EncodeMode::Sign) {
    if (s.armorOutput) a.push_back("--armor");
    for (const auto& r : recipients) a.insert(a.end(), {"--recipient", r});
  }
  a.insert(a.end(), {"--output", files.output});
  if (mode == EncodeMode::Sign) a.push_back("--clearsign");
  else if (mode == EncodeMode::Encrypt) a.push_back("--encrypt");
  else a.insert(a.end(), {"--encrypt", "--sign"});
  a.push_back(files.input);
  return a;
}

std::vector<std::string> decodeArguments(const GpgSettings& s, const RunFiles& files, const std::string& passphraseFd) {
  auto a = common(s, files.status);
  passphrase(a, passphraseFd);
  a.insert(a.end(), {"--output", files.output, "--decrypt", files.input});
  return a;
}

std::vector<std::string> keyListArguments(const GpgSettings& s, const std::string& key) {
  std::vector<std::string> a = {"--batch", "--no-tty", "--with-colons"};
  if (!s.publicKeyRing.empty()) a.insert(a.end(), {"--no-default-keyring", "--keyring", s.publicKeyRing});
  a.insert(a.end(), {"--list-keys", "--", key});
  return a;
}

std::vector<std::string> versionArguments() { return {"--batch", "--no-tty", "--version"}; }

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line;
  auto add = [&line](const std::string& word) {
    if (!line.empty()) line += ' ';
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += word;
      return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : word) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') line.append(backslashes * 2 + 1, '\\');
      else line.append(backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
  };
  add(program);
  for (const auto& a : arguments) add(a);
  return line;
}

void wipe(void* bytes, std::size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void Secret::clear() {
  wipe(text_.data(), text_.capacity());
  text_.clear();
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    clear();
    text_ = std::move(other.text_);
    other.clear();
  }
  return *this;
}

}  // namespace ql::cryptserve
