#pragma once
// The system's dial-up connections through rasapi32.dll, loaded when first asked: a machine
// without dial-up networking simply has no active connection.
#include "transport/connection_order.h"

namespace ql::transport {

class RasConnectionLister : public ConnectionLister {
 public:
  std::vector<std::string> activeConnectionNames() override;
};

}  // namespace ql::transport
