#pragma once
// The receive run of qlchk32: every account of "Check=" in connection order, its new mails
// loaded, stored in the client, maybe deleted on the server, and every step reported.
#include <cstdint>
#include <string>

#include "receive/receive_host.h"

namespace ql {
class Clock;
class RandomSource;
}  // namespace ql

namespace ql::receive {

struct ReceiveSettings {
  bool counting = false;     // the tray checker's counting run
  int askMode = 0;           // counting: 1 ask, 2 load, else only count
  std::string check;         // "Check=": account names separated by ","
  std::string userDir, tempDir, accountsDir, attachDir;  // each with a trailing separator
  std::string socketStart;   // the module's own network start string
  bool freeOnly = false;     // "/free": count, never choose or load
  bool keepTempFiles = false;
  std::string scramblerKey;  // of the account files
};

struct RunSummary {
  int workedThrough = 0;  // accounts connected and examined
  int stored = 0;         // mails stored in the client
  bool stopped = false;   // cancelled, or stopped by the user or a full inbox
  std::int64_t endCode = 0;  // what -23011 carried
};

RunSummary runReceive(const ReceiveSettings& settings, ReceiveHost& host, const Clock& clock,
                      RandomSource& random);

}  // namespace ql::receive
