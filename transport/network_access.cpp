#include "transport/network_access.h"

#include "transport/pop_client.h"
#include "transport/smtp_client.h"

namespace ql::transport {

Endpoint popEndpoint(const Account& account) {
  return {account.popServer, account.popPort, account.popTimeout, popConnectOptions(account.securePop)};
}

Endpoint smtpEndpoint(const Account& account) {
  return {account.smtpServer, account.smtpPort, account.smtpTimeout, smtpConnectOptions(account.secureSmtp)};
}

}  // namespace ql::transport
