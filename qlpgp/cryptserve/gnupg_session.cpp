/*
 * Runs gpg for the automation object through files in a private temporary folder. prepare makes
 * the folder once and writes the input; each run leaves output and status files that are read
 * back, and clearWork overwrites and deletes them. Key checks and the version query write to
 * listing files. Encrypting, signing and decrypting go through runWithPassphrase, which reruns gpg
 * while the status reports a missing or bad passphrase and the question callback supplies one.
 * Results stay in resultText_, signatureTime_ and, after decrypting, plainText until the next
 * call.
 */
#include "qlpgp/cryptserve/gnupg_session.h"

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "base/timetext.h"

namespace ql::cryptserve {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write reports both a failed open and a failed write.
  return static_cast<bool>(out);
}

// A missing file counts as empty.
bool nonEmptyFile(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return !ec && size > 0;
}

}  // namespace

GnuPGSession::GnuPGSession(ProcessRunner& runner, PassphraseQuestion question, fs::path tempRoot)
    : runner_(runner), question_(std::move(question)), tempRoot_(std::move(tempRoot)) {}

GnuPGSession::~GnuPGSession() {
  // Only a session that made a work folder has one to clean; its files are overwritten and removed
  // before the folder goes.
  if (!work_.empty()) {
    clearWork();
    std::error_code ec;
    fs::remove_all(work_, ec);
  }
}

fs::path GnuPGSession::workFile(const char* name) { return work_ / name; }

fs::path GnuPGSession::listingFile() {
  // a fresh name per run: a file still held by a finished child cannot be made anew
  return work_ / ("list" + std::to_string(++listings_) + ".txt");
}

void GnuPGSession::clearWork() {
  std::vector<fs::path> files;
  std::error_code ec;
  // Names are collected first and removed afterwards, so the directory does not change while it is
  // iterated; a listing error ends the collection.
  for (fs::directory_iterator it(work_, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  for (const fs::path& file : files) {
    // the texts were plain text: overwrite before removing
    const auto size = fs::file_size(file, ec);
    if (!ec && size > 0) writeAll(file, std::string(static_cast<std::size_t>(size), '\0'));
    fs::remove(file, ec);
  }
}

int GnuPGSession::prepare(const std::string& input) {
  if (programPath.empty()) return kCannotRun;
  if (work_.empty()) {
    std::random_device random;
    std::error_code ec;
    // Up to eight random names are tried, and a name that already exists simply fails that try. If
    // all eight fail, prepare returns kFileError and the next call tries again.
    for (int attempt = 0; attempt < 8 && work_.empty(); ++attempt) {
      const fs::path dir = tempRoot_ / ("qlgpg" + std::to_string(random()) + std::to_string(random()));
      if (fs::create_directory(dir, ec)) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        work_ = dir;
      }
    }
    if (work_.empty()) return kFileError;
  }
  // Every run starts from an empty folder, so no output or status of an earlier run can be taken
  // as this one's.
  clearWork();
  if (!writeAll(workFile("in.txt"), input)) return kWriteError;
  return kSuccess;
}

void GnuPGSession::setSigningKey(const std::string& key, long) { signingKey_ = key; }

int GnuPGSession::keyCheck(const std::string& key, long) {
  if (key.empty()) return kValueError;
  // A key check needs no input file, only a cleared folder.
  const int ready = prepare({});
  if (ready != kSuccess) return ready;
  lastArguments_ = keyListArguments(settings, key);
  const fs::path list = listingFile();
  // The argument callback ignores the passphrase descriptor, and the listing is read back from the
  // file passed as the run's last argument.
  const ProcessResult r = runner_.run(programPath, [this](const std::string&) { return lastArguments_; }, nullptr,
                                      list.string());
  // Only a failed start is an error here; the outcome is taken from keyCheckResult's reading of
  // the listing.
  if (!r.started) return kCannotRun;
  const std::string listing = readAll(list);
  return keyCheckResult(listing);
}

int GnuPGSession::addRecipient(const std::string& key) {
  const int check = keyCheck(key, 0);
  // Only keys that pass the check are added, and the same key can be added twice.
  if (check == kSuccess) recipients_.push_back(key);
  return check;
}

// Each round deletes the previous output and status, so both reflect only this run. The
// passphrase, empty in the first round, goes to the runner only when offered. gpg runs at most
// kPassphraseQuestions+1 times: the loop ends on success, on trouble other than a missing or bad
// passphrase, when the questions are used up, or on cancel or an empty answer.
GnuPGSession::Run GnuPGSession::runWithPassphrase(
    bool offerPassphrase, const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
    const std::function<bool(const StatusFacts&, int, bool)>& succeeded) {
  Run run;
  Secret passphrase;
  int questions = 0;
  for (;;) {
    std::error_code ec;
    fs::remove(workFile("out.txt"), ec);
    fs::remove(workFile("status.txt"), ec);
    const ProcessResult r = runner_.run(
        programPath,
        [&](const std::string& fd) {
          lastArguments_ = arguments(fd);
          return lastArguments_;
        },
        offerPassphrase ? &passphrase : nullptr, {});
    if (!r.started) {
      run.stopCode = kCannotRun;
      return run;
    }
    lastStatus_ = readAll(workFile("status.txt"));
    run.exitCode = r.exitCode;
    run.facts = parseStatus(lastStatus_);
    run.outputWritten = nonEmptyFile(workFile("out.txt"));
    const PassphraseTrouble trouble = run.facts.passphrase;
    if (succeeded(run.facts, run.exitCode, run.outputWritten) ||
        (trouble != PassphraseTrouble::Missing && trouble != PassphraseTrouble::Bad)) {
      return run;
    }
    if (questions == kPassphraseQuestions) {
      run.stopCode = trouble == PassphraseTrouble::Bad ? kPassphraseWrong : kPassphraseMissing;
      return run;
    }
    ++questions;
    // Without a callback, the answer is cancel.
    PassphraseAnswer answer = question_ ? question_(trouble == PassphraseTrouble::Bad) : PassphraseAnswer{true, {}};
    if (answer.cancel) {
      run.stopCode = kCancelled;
      return run;
    }
    if (answer.passphrase.empty()) {
      run.stopCode = kPassphraseMissing;
      return run;
    }
    passphrase = std::move(answer.passphrase);
  }
}

int GnuPGSession::encode(EncodeMode mode) {
  resultText_.clear();
  // These checks return before anything runs: no plaintext, or no recipients unless only signing.
  if (plainText.empty()) return kNoData;
  if (mode != EncodeMode::Sign && recipients_.empty()) return kMissingRequest;
  if (pgp2Mode) {
    // GnuPG 2 has no PGP 2 mode any more; ask the program which one it is
    const int ready = prepare({});
    if (ready != kSuccess) return ready;
    const fs::path list = listingFile();
    const ProcessResult r = runner_.run(programPath, [](const std::string&) { return versionArguments(); }, nullptr,
                                        list.string());
    if (!r.started) return kCannotRun;
    // The version listing decides whether this gpg has the PGP 2 mode; without it, encoding is not
    // attempted.
    if (!hasPgp2Mode(readAll(list))) return kNoPgp2Mode;
  }
  // prepare clears the version listing and writes the plaintext as in.txt.
  const int ready = prepare(plainText);
  if (ready != kSuccess) return ready;
  const RunFiles files{workFile("in.txt").string(), workFile("out.txt").string(), workFile("status.txt").string()};
  // encrypting alone never needs a secret key
  const Run run = runWithPassphrase(
      mode != EncodeMode::Encrypt, [&](const std::string& fd) {
        auto a = encodeArguments(settings, files, mode, recipients_, signingKey_, fd);
        // GnuPG 1 only: the old format PGP 2 reads
        if (pgp2Mode) a.insert(a.begin(), "--pgp2");
        return a;
      },
      [](const StatusFacts&, int exitCode, bool written) { return exitCode == 0 && written; });
  if (run.stopCode != 0) return run.stopCode;
  const int code = encodeResult(run.facts, run.exitCode, run.outputWritten);
  // The output is read before clearWork wipes it.
  if (code == kSuccess) resultText_ = readAll(files.output);
  clearWork();
  return code;
}

DecodeOutcome GnuPGSession::decrypt() {
  DecodeOutcome outcome;
  resultText_.clear();
  signatureTime_.clear();
  if (cipherText.empty()) {
    outcome.code = kNoData;
    return outcome;
  }
  const int ready = prepare(cipherText);
  if (ready != kSuccess) {
    outcome.code = ready;
    return outcome;
  }
  const RunFiles files{workFile("in.txt").string(), workFile("out.txt").string(), workFile("status.txt").string()};
  // A passphrase is always offered for decrypting, and a round succeeds exactly when decodeResult
  // would give kSuccess.
  const Run run = runWithPassphrase(true, [&](const std::string& fd) { return decodeArguments(settings, files, fd); },
                                    [](const StatusFacts& f, int exitCode, bool written) {
                                      return decodeResult(f, exitCode, written) == kSuccess;
                                    });
  if (run.stopCode != 0) {
    outcome.code = run.stopCode;
    return outcome;
  }
  outcome.code = decodeResult(run.facts, run.exitCode, run.outputWritten);
  if (outcome.code == kSuccess) {
    outcome.messageKind = messageKind(run.facts);
    outcome.signatureStatus = run.facts.signature;
    outcome.signatureInfo = signatureInfo(run.facts);
    signatureTime_ = run.facts.signatureTime;
    resultText_ = readAll(files.output);
    // The decrypted text also becomes plainText, so a later encode uses it without a new put.
    plainText = resultText_;
  }
  clearWork();
  return outcome;
}

// The stamp comes from the last successful decrypt; a failed or missing decrypt leaves it empty,
// and this gives kNoData.
int GnuPGSession::signatureDate(std::string& date) const {
  date = signatureDateText(signatureTime_);
  return date.empty() ? kNoData : kSuccess;
}

// A negative value from statusTimeSeconds means no usable stamp and gives an empty text. tm_year
// counts from 1900 and tm_mon from 0, hence the +1900 and +1.
std::string signatureDateText(std::string_view stamp) {
  const std::int64_t seconds = statusTimeSeconds(stamp);
  if (seconds < 0) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  const std::tm* tm = std::localtime(&t);
  if (!tm) return {};
  LocalTime local;
  local.year = tm->tm_year + 1900;
  local.month = tm->tm_mon + 1;
  local.day = tm->tm_mday;
  local.hour = tm->tm_hour;
  local.minute = tm->tm_min;
  local.second = tm->tm_sec;
  return logTimeText(local);
}

}  // namespace ql::cryptserve
