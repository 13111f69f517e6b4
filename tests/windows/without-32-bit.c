// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a command as on a kernel that cannot run 32-bit x86 programs: a seccomp filter,
// inherited by everything the command starts, kills any process at its first 32-bit
// system call. Some machines we build on have such a kernel; this lets any machine show
// that the Windows tests still start and pass there.
//   without-32-bit <command> [arguments...]
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: without-32-bit <command> [arguments...]\n");
        return 2;
    }

    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = { sizeof filter / sizeof filter[0], filter };

    // Without it an unprivileged caller may not install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    {
        fprintf(stderr, "without-32-bit: cannot install the seccomp filter: %s\n", strerror(errno));
        return 125;
    }

    execvp(argv[1], argv + 1);
    fprintf(stderr, "without-32-bit: cannot run %s: %s\n", argv[1], strerror(errno));
    return 127;
}
