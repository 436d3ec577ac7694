#include "qlpgp/cryptserve/process_runner_posix.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ql::cryptserve {

ProcessResult PosixProcessRunner::run(const std::string& program,
                                      const std::function<std::vector<std::string>(const std::string& fd)>& arguments,
                                      const Secret* passphrase, const std::string& stdoutFile) {
  ProcessResult result;
  int pipeFds[2] = {-1, -1};
  std::string fd;
  if (passphrase) {
    if (::pipe(pipeFds) != 0) {
      result.error = std::strerror(errno);
      return result;
    }
    ::fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
    // a passphrase is far below the pipe's buffer, so it goes in before the child starts
    std::string line = passphrase->text() + "\n";
    const ssize_t written = ::write(pipeFds[1], line.data(), line.size());
    wipe(line.data(), line.size());
    ::close(pipeFds[1]);
    if (written < 0) {
      result.error = std::strerror(errno);
      ::close(pipeFds[0]);
      return result;
    }
    fd = std::to_string(pipeFds[0]);
  }
  const std::vector<std::string> args = arguments(fd);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    if (passphrase) ::close(pipeFds[0]);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    const int out = stdoutFile.empty() ? null : ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out < 0 ? null : out, 1);
    ::execv(program.c_str(), argv.data());
    const int e = errno;
    (void)!::write(errorPipe[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(errorPipe[1]);
  if (passphrase) ::close(pipeFds[0]);
  if (pid < 0) {
    result.error = std::strerror(errno);
    ::close(errorPipe[0]);
    return result;
  }
  int execError = 0;
  const bool execFailed = ::read(errorPipe[0], &execError, sizeof execError) == sizeof execError;
  ::close(errorPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (execFailed) {
    result.error = std::strerror(execError);
    return result;
  }
  result.started = true;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace ql::cryptserve
