#pragma once
// Account files "<name>.pop": scrambled text lines of key "=" value, read by the receive module
// (qlchk32) and the send module (qlsnd32), each applying its own defaults.
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/scrambler.h"

namespace ql::transport {

// Which module reads the file: it decides the keys honoured and the defaults applied.
enum class AccountReader { Receive, Send };  // qlchk32, qlsnd32

struct Account {
  std::string name;  // file name without ".pop"

  // shared by both readers
  std::string accountDir;  // resolved by the defaults (relative rule against the accounts directory)
  std::string email;
  std::string popServer;
  int popPort = 0;
  std::string login;
  std::string password;
  int ignorePassword = 0;
  int popTimeout = 0;
  int popUseApop = 0;
  int securePop = 0;

  // receive module only
  std::string socketStartCheck;
  int delAfterLoad = 0;
  int onlyUnread = 0;
  int maxLoadSizeKb = 0;
  int popBufferLen = 0;
  std::string inboxDir;  // set by the receive defaults: account directory & "in\"

  // send module only
  std::string smtpServer;
  int smtpPort = 0;
  int smtpAuth = 0;
  int smtpAuthUser = 0;
  std::string smtpLogin;
  std::string smtpPassword;
  int secureSmtp = 0;
  int smtpTimeout = 0;
  int bufferLen = 0;
  int maxRecipients = 0;
  int smtpAfterPop = 0;
  std::string socketStartSend;
};

// The unscrambled file text to a record: lines split at the first "=", keys exact, the later line
// wins, values untrimmed, numbers by accountNumber(). Only the keys `reader` reads are taken; no
// defaults are applied. Lines end with CR LF; a lone LF is accepted too.
Account parseAccountText(std::string_view text, AccountReader reader);

// The reading module's defaults: time-outs below 0 become 60, short buffers 1024 (receive) or
// 512 (send), recipients 0 or less become 10 (send); the account directory is resolved against
// `accountsDir` and the receive module's inbox is that directory & "in\".
void applyAccountDefaults(Account& account, AccountReader reader, std::string_view accountsDir);

// The decimal number at the start of a value: leading blanks skipped, reading stops at the first
// character that does not belong to it, rounded to a whole number (half to even) and kept within
// the int range; 0 when the value does not start with a number.
int accountNumber(std::string_view value);

// An account is complete for receiving when "POPServer" and "Login" are both set.
bool isCompleteForReceiving(const Account& account);

// The path of an account's file: accounts directory & name & ".pop".
std::string accountFilePath(std::string_view accountsDir, std::string_view name);

struct AccountReadResult {
  bool ok = false;
  Account account;
  std::string errorText;  // the text the caller shows within its own message
};

// Reads, unscrambles with `key` (taken from the caller's settings) and parses the account file,
// then applies the reader's defaults. A missing file gives "Datei nicht gefunden" (receive) or
// "Datei nicht gefunden." (send) followed by ", " and the path; any other read error the
// system's text, ", " and the path.
AccountReadResult readAccount(std::string_view accountsDir, std::string_view name, AccountReader reader,
                              std::string_view key = kDefaultScramblerKey,
                              const FileReader& reader_fn = readWholeFile);

// Error text of the send module for a queued mail whose account was not read.
std::string accountNotFoundText(std::string_view name);

// Account names from the names of the files in the accounts directory: "*.pop" files only (the
// extension compared without regard to case), without the extension, first character upper case
// and the rest lower case, sorted ascending.
std::vector<std::string> accountNamesFromFileNames(const std::vector<std::string>& fileNames);

// The same for a directory on disk: regular files only, directories skipped.
std::vector<std::string> listAccounts(const std::string& accountsDir);

}  // namespace ql::transport
