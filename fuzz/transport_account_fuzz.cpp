// Account files as they come from disk: scrambled bytes, unscrambled and read by both modules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/scrambler.h"
#include "transport/account_file.h"
#include "transport/network_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ql::transport;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = ql::scramble(bytes, ql::kDefaultScramblerKey);
  for (auto reader : {AccountReader::Receive, AccountReader::Send}) {
    for (std::string_view input : {std::string_view(text), bytes}) {
      Account a = parseAccountText(input, reader);
      applyAccountDefaults(a, reader, "C:\\Quillo\\User\\Accounts\\");
      if (a.popTimeout < 0) __builtin_trap();
      if (reader == AccountReader::Receive && a.popBufferLen < 32) __builtin_trap();
      if (reader == AccountReader::Send && (a.bufferLen < 32 || a.maxRecipients <= 0 || a.smtpTimeout < 0))
        __builtin_trap();
      parseNetworkStart(a.socketStartCheck);
      parseNetworkStart(a.socketStartSend);
    }
  }
  return 0;
}
