#pragma once
// Running gpg: the program, its arguments and, for runs that may need one, a passphrase handed
// over through a pipe the child inherits. The pipe's number in the child is only known once the
// pipe exists, so the runner asks for the arguments then.
#include <functional>
#include <string>
#include <vector>

#include "qlpgp/cryptserve/gpg_command.h"

namespace ql::cryptserve {

struct ProcessResult {
  bool started = false;
  int exitCode = -1;
  std::string error;  // why the program could not be started, in the system's words
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // `arguments` gets the passphrase pipe's number in the child, or "" when `passphrase` is null.
  // The passphrase goes into the pipe followed by a line end, then the pipe is closed. Standard
  // output goes to `stdoutFile` (or nowhere when empty), standard error nowhere.
  virtual ProcessResult run(const std::string& program,
                            const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                            const Secret* passphrase, const std::string& stdoutFile) = 0;
};

}  // namespace ql::cryptserve
