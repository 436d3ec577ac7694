#pragma once
// The runner over CreateProcess: the passphrase pipe's read end is the one inheritable handle
// besides the standard ones, and its handle value is what gpg gets as --passphrase-fd.
#include "qlpgp/cryptserve/process_runner.h"

namespace ql::cryptserve {

class WinProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(const std::string& program,
                    const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                    const Secret* passphrase, const std::string& stdoutFile) override;
};

}  // namespace ql::cryptserve
