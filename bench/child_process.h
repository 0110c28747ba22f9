// Runs a program as a child process and measures it as a whole: wall time, CPU time and peak
// resident memory, as a user of the program would see them.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace rk::bench {

struct ChildRun {
  bool ok = false;  // exited with status 0
  int exit_code = -1;  // the status it exited with; -1 when a signal ended it
  double seconds = 0;
  double cpu_seconds = 0;  // user + system
  double peak_mb = 0;
  // With lines_timed: when each line of the child's output arrived, in seconds from the start.
  std::vector<double> line_seconds;
};

inline ChildRun RunChild(const std::vector<std::string>& argv, bool lines_timed = false) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int output[2] = {-1, -1};
  if (lines_timed && ::pipe(output) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (lines_timed) {
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      ::close(output[1]);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ChildRun run;
  if (lines_timed) {
    ::close(output[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      const std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') run.line_seconds.push_back(at.count());
      }
    }
    ::close(output[0]);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.seconds = elapsed.count();
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

// rkplay finds the control through the user's registration file, which may name another build's
// library. While this lives, children get a registration folder of their own (XDG_DATA_HOME in a
// new temporary folder), so that this build's rkplay registers and loads the library beside it.
class PrivateRegistration {
 public:
  PrivateRegistration() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~PrivateRegistration() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  PrivateRegistration(const PrivateRegistration&) = delete;
  PrivateRegistration& operator=(const PrivateRegistration&) = delete;

 private:
  std::string folder_;
};

}  // namespace rk::bench
