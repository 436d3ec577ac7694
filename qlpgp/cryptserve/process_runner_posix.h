#pragma once
// The runner over fork and exec, for the native tests against the real gpg.
#include "qlpgp/cryptserve/process_runner.h"

namespace ql::cryptserve {

class PosixProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(const std::string& program,
                    const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                    const Secret* passphrase, const std::string& stdoutFile) override;
};

}  // namespace ql::cryptserve
