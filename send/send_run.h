#pragma once
// The send run of qlsnd32: every mail queued in SendDir, in connection order, through the SMTP
// server of its account, with network start, POP3 login before sending, authentication, DSN,
// recipients in batches and the dialogue for refused recipients; every step reported.
#include <string>

#include "send/send_host.h"

namespace ql::send {

struct SendSettings {
  std::string userDir, sendDir, accountsDir;  // each with a trailing separator
  std::string socketStart;                    // the module's own network start string
  std::string scramblerKey;                   // of the account files
};

struct SendSummary {
  int sent = 0;
  bool stopped = false;
  std::string lastAccount, lastAccountDir;  // for the end summary -22009
};

SendSummary runSend(const SendSettings& settings, SendHost& host);

// What makes a connection usable for another mail: server, port, TLS, the login it was
// authenticated with, the POP3 login that unlocked it and whether DSN was set on it.
std::string connectionKey(const transport::Account& account, long dsn);

// "SendDir" as the main program knows its user folder: without a trailing "send\".
std::string sendDirWithoutSend(const std::string& sendDir);

}  // namespace ql::send
