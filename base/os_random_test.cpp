/*
 * Checks that random bytes still come once a seccomp filter makes getrandom(2) fail. A forked
 * child installs the filter, draws twice and sends one verdict byte back through a pipe. An
 * installed filter cannot be removed, so in the parent it would stay for later tests.
 */
#include "base/os_random.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvane::base {
namespace {

// Makes getrandom(2) fail with ENOSYS in this process, as an old kernel or a sandbox's
// filter does; every other call goes through.
bool refuse_getrandom() {
  // On a match the jump skips nothing and reaches the ENOSYS return; any other call number skips
  // one instruction, to ALLOW.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  // Without no_new_privs the kernel refuses a filter from an unprivileged process.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(OsRandom, BytesComeWhereGetrandomIsRefused) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::array<std::uint8_t, 64> first{}, second{};
    const bool ok = refuse_getrandom() && fill_os_random(first.data(), first.size()) &&
                    fill_os_random(second.data(), second.size()) && first != second &&
                    first != std::array<std::uint8_t, 64>{};
    const char verdict = ok ? 'y' : 'n';
    (void)!write(out[1], &verdict, 1);
    _exit(0);
  }
  // With the parent's write end closed, a child that dies before writing gives end of file, not a
  // blocked read.
  close(out[1]);
  char verdict = 0;
  EXPECT_EQ(read(out[0], &verdict, 1), 1);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(verdict, 'y') << "no random bytes once getrandom(2) is refused";
}

}  // namespace
}  // namespace korvane::base
