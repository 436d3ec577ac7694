#pragma once
// `clsPGP`: one encryption, signature, decryption or verification, handed to a back-end: the PGP
// library (through its five functions) or the GnuPG automation server (through its members).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "qlpgp/plugin_options.h"
#include "qlpgp/recipients.h"

#ifdef _WIN32
#define QLPGP_STDCALL __stdcall
#else
#define QLPGP_STDCALL
#endif

namespace ql::qlpgp {

enum ActionResult { kActionFailed = 0, kActionDone = 1, kActionCancelled = 2 };
enum Mode { kModeSign = 1, kModeEncrypt = 2, kModeEncryptAndSign = 3 };

struct PgpJob {
  std::uintptr_t ownerHwnd = 0;
  Recipients recp;
  std::string plaintext;
  std::string ciphertext;
  std::string charset;
  std::string encryptWithOwnKey;
  std::string defaultSignKey;
  // results
  int msgType = 0;         // 1 encrypted, 2 signed, 3 both
  int signatureState = 0;  // 0 none, 1 key not available, 2 bad, 10 good, 4 key not usable
  std::string signatureInfo;
  std::string signatureDate;
  bool wrongPassphrase = false;
  int lastErrorNumber = 0;
  std::string lastErrorString;
};

// Where the back-ends get the passphrase: 1 with it, 2 cancelled.
class PassphraseSource {
 public:
  virtual ~PassphraseSource() = default;
  virtual int ask(std::uintptr_t owner, bool previousWrong, std::string& passphrase) = 0;
  virtual void forget() = 0;
  virtual void beep() {}
};

class PgpBackend {
 public:
  virtual ~PgpBackend() = default;
  virtual ActionResult encryptAndSign(PgpJob& job, int mode) = 0;
  virtual ActionResult decryptAndVerify(PgpJob& job) = 0;
};

// Both operations fail with error 11 and message 35.
class NoBackend : public PgpBackend {
 public:
  ActionResult encryptAndSign(PgpJob& job, int mode) override;
  ActionResult decryptAndVerify(PgpJob& job) override;
};

// ---- The PGP library ----

extern "C" {
struct QlpgpKeyRecord {
  const char* userId;
  const char* keyId;
  const char* algorithm;
  const char* size;
};
struct QlpgpSignatureRecord {
  std::int32_t status;
  const char* created;
  const char* userId;
  const char* keyId;
  std::int32_t validity;
};
typedef std::int32_t(QLPGP_STDCALL* QlpgpPassphraseCallback)(char* buffer, const QlpgpKeyRecord* key,
                                                              std::int32_t badPassphrase);
typedef void(QLPGP_STDCALL* QlpgpEncodeOutput)(const char* text, std::int32_t length);
typedef void(QLPGP_STDCALL* QlpgpDecodeOutput)(const char* text, std::int32_t length, std::int32_t messageType,
                                                const QlpgpSignatureRecord* signature);
}

inline constexpr std::size_t kLibraryPassphraseSize = 256;
inline constexpr std::size_t kLibraryTextSize = 261;
inline constexpr std::int32_t kLibNoKeyForRecipient = -10988;
inline constexpr std::int32_t kLibUnusableSignKey = -11492;
inline constexpr std::int32_t kLibNoPgpData = -11440;  // the decoder found nothing to decode

// The library's five functions, as loaded.
class PgpLibrary {
 public:
  virtual ~PgpLibrary() = default;
  // False with the error text (message 36 and the reason) when the library could not be loaded.
  virtual bool loaded(std::string& errorText) = 0;
  virtual std::int32_t encodeBuffer(const char* data, std::int32_t length, std::uint8_t options, const char* signKey,
                                    char* recipients, QlpgpPassphraseCallback passphrase, QlpgpEncodeOutput output) = 0;
  virtual std::int32_t decodeBuffer(const char* data, std::int32_t length, std::uint8_t options,
                                    QlpgpPassphraseCallback passphrase, QlpgpDecodeOutput output) = 0;
  virtual std::int32_t getPreferences(char* defaultKey, char* publicRing, char* secretRing) = 0;
  virtual std::int32_t setKeyFilePaths(const char* publicRing, const char* secretRing) = 0;
  virtual std::int32_t errorString(std::int32_t code, char* buffer) = 0;
};

// The text for a load outcome: empty for success (a handle and last error 0), else message 36
// and what failed.
std::string libraryLoadError(bool handle, long lastError);

class LibraryBackend : public PgpBackend {
 public:
  LibraryBackend(PgpLibrary& library, const PluginOptions& options, PassphraseSource& passphrases)
      : library_(library), options_(options), passphrases_(passphrases) {}
  ActionResult encryptAndSign(PgpJob& job, int mode) override;
  ActionResult decryptAndVerify(PgpJob& job) override;

 private:
  bool prepare(PgpJob& job);
  ActionResult libraryError(PgpJob& job, std::int32_t code);
  void reset(PgpJob& job);
  static std::int32_t QLPGP_STDCALL passphraseCallback(char* buffer, const QlpgpKeyRecord* key, std::int32_t bad);
  static void QLPGP_STDCALL encodeOutput(const char* text, std::int32_t length);
  static void QLPGP_STDCALL decodeOutput(const char* text, std::int32_t length, std::int32_t type,
                                         const QlpgpSignatureRecord* signature);

  PgpLibrary& library_;
  const PluginOptions& options_;
  PassphraseSource& passphrases_;
  // what the callbacks of the running call report
  std::uintptr_t owner_ = 0;
  int wrongCount_ = 0;
  bool abortedAfterWrong_ = false;
  std::string output_;
  int outputType_ = 0;
  int outputStatus_ = 0;
  std::string outputInfo_;
  std::string outputDate_;
};

// ---- The GnuPG automation server ----

// An unexpected failure of the server (error 10 with its text).
struct ServerFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One object of the server's class, its members as the plug-in calls them.
class GnuPGServer {
 public:
  virtual ~GnuPGServer() = default;
  virtual void setProgramPath(const std::string& path) = 0;
  virtual void setPublicKeyRing(const std::string& path) = 0;
  virtual void setSecretKeyRing(const std::string& path) = 0;
  virtual void setSigningKey(const std::string& key, long flag) = 0;
  virtual long keyCheck(const std::string& key, long flag) = 0;
  virtual long addRecipient(const std::string& key) = 0;
  virtual void setOptionFlags(bool armor, bool textMode) = 0;
  virtual void setPlainText(const std::string& text) = 0;
  virtual void setCipherText(const std::string& text) = 0;
  virtual void setPgp2Mode(bool on) = 0;
  virtual void setCharset(const std::string& charset) = 0;
  virtual long encrypt() = 0;
  virtual long encryptAndSign() = 0;
  virtual long sign() = 0;
  struct DecryptResult {
    long signatureStatus = 0;
    std::string signatureInfo;
    long messageKind = 0;
    long code = 0;
  };
  virtual DecryptResult decrypt() = 0;
  virtual std::string resultText() = 0;
  virtual std::string plainText() = 0;
  virtual long signatureDate(std::string& date) = 0;
};

class ServerBackend : public PgpBackend {
 public:
  // Makes one object per action (its passphrase questions owned by the window); throws
  // ServerFailure when it cannot.
  using Factory = std::function<std::unique_ptr<GnuPGServer>(std::uintptr_t owner)>;
  using FileCheck = std::function<bool(const std::string&)>;
  ServerBackend(Factory factory, const PluginOptions& options, FileCheck fileExists)
      : factory_(std::move(factory)), options_(options), fileExists_(std::move(fileExists)) {}
  ActionResult encryptAndSign(PgpJob& job, int mode) override;
  ActionResult decryptAndVerify(PgpJob& job) override;

 private:
  void setUp(GnuPGServer& server);
  ActionResult encryptSteps(GnuPGServer& server, PgpJob& job, int mode);
  ActionResult decryptSteps(GnuPGServer& server, PgpJob& job);
  Factory factory_;
  const PluginOptions& options_;
  FileCheck fileExists_;
};

// The server's answer to the GetPassphrase event: true with the passphrase, false to cancel.
bool answerServerPassphrase(PassphraseSource& source, std::uintptr_t owner, bool wrong, std::string& passphrase);

}  // namespace ql::qlpgp
