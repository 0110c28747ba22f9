// Runs a program where some system calls are refused, as a sandbox or an older kernel refuses
// them:
//   refuse_calls ERRNO NUMBER[,NUMBER...] PROGRAM [ARGS...]
// Each listed call fails with ERRNO (a number: 1 for EPERM, 38 for ENOSYS); every other call runs.
// The filter is the kernel's own (seccomp) and holds for the program and everything it starts.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: refuse_calls ERRNO NUMBER[,NUMBER...] PROGRAM [ARGS...]\n");
    return 2;
  }
  const auto error = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  std::vector<unsigned> numbers;
  std::stringstream list(argv[2]);
  for (std::string number; std::getline(list, number, ',');) {
    numbers.push_back(static_cast<unsigned>(std::stoul(number)));
  }

  // Another architecture's calls have other numbers: they all run.
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const unsigned number : numbers) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::perror("refuse_calls: seccomp");
    return 125;
  }
  ::execv(argv[3], argv + 3);
  std::perror("refuse_calls: exec");
  return 127;
}
