#pragma once
// One GnuPG server object's work, without COM: the properties its client sets, the key check,
// the recipients, and the four operations, each a run of gpg over files of a private folder.
//
// Passphrases: a run that may need one (signing, decrypting) first goes without, so keys without
// a passphrase and the agent's own cache never raise a question. When gpg reports a missing or
// wrong passphrase, the question is asked (`wrongPassphrase` set after a wrong one) and gpg runs
// again, at most three times. Answers: cancel gives 16, an empty passphrase 15, and a passphrase
// gpg still finds wrong after the third question 22.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qlpgp/cryptserve/gpg_command.h"
#include "qlpgp/cryptserve/gpg_status.h"
#include "qlpgp/cryptserve/process_runner.h"

namespace ql::cryptserve {

struct PassphraseAnswer {
  bool cancel = false;
  Secret passphrase;
};
using PassphraseQuestion = std::function<PassphraseAnswer(bool wrongPassphrase)>;

inline constexpr int kPassphraseQuestions = 3;

struct DecodeOutcome {
  int code = kGeneralError;
  int signatureStatus = kNoSignature;
  std::string signatureInfo;  // UTF-8: "User ID (0xKEYID)"
  int messageKind = kNotPgp;
};

class GnuPGSession {
 public:
  // `tempRoot`: the folder the private work folder is made in.
  GnuPGSession(ProcessRunner& runner, PassphraseQuestion question, std::filesystem::path tempRoot);
  ~GnuPGSession();
  GnuPGSession(const GnuPGSession&) = delete;
  GnuPGSession& operator=(const GnuPGSession&) = delete;

  // Properties.
  std::string programPath;
  GpgSettings settings;
  bool pgp2Mode = false;
  std::string plainText, cipherText;
  const std::string& resultText() const { return resultText_; }

  void setSigningKey(const std::string& key, long flag);
  // `flag` tells the own key (1) from a recipient's (0); both must be able to encrypt.
  int keyCheck(const std::string& key, long flag);
  int addRecipient(const std::string& key);
  const std::vector<std::string>& recipients() const { return recipients_; }

  int encrypt() { return encode(EncodeMode::Encrypt); }
  int encryptAndSign() { return encode(EncodeMode::EncryptAndSign); }
  int sign() { return encode(EncodeMode::Sign); }
  DecodeOutcome decrypt();
  // The last verified signature's time as local "dd.mm.yyyy hh:mm:ss"; 9 when there is none.
  int signatureDate(std::string& date) const;

  // The status lines of the last gpg run (for recording and diagnosis; never holds secrets).
  const std::string& lastStatus() const { return lastStatus_; }
  // The arguments of the last gpg run.
  const std::vector<std::string>& lastArguments() const { return lastArguments_; }

 private:
  int encode(EncodeMode mode);
  int prepare(const std::string& input);
  // Runs gpg, asking for the passphrase as long as gpg misses it and `succeeded` says no.
  struct Run {
    int stopCode = 0;  // 0: gpg ran; else the status code to answer
    int exitCode = -1;
    StatusFacts facts;
    bool outputWritten = false;
  };
  Run runWithPassphrase(bool offerPassphrase,
                        const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                        const std::function<bool(const StatusFacts&, int exitCode, bool written)>& succeeded);
  std::filesystem::path workFile(const char* name);
  std::filesystem::path listingFile();
  void clearWork();

  ProcessRunner& runner_;
  PassphraseQuestion question_;
  std::filesystem::path tempRoot_, work_;
  std::string signingKey_;
  std::vector<std::string> recipients_;
  std::string resultText_;
  std::string lastStatus_;
  std::vector<std::string> lastArguments_;
  std::string signatureTime_;
  int listings_ = 0;
};

// Local time text of a status time stamp, "" when it cannot be read.
std::string signatureDateText(std::string_view stamp);

}  // namespace ql::cryptserve
