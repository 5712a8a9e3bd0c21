/* Preloaded into the bare engine program by the shell's start-up benchmark. That program leaves
 * with _exit at its first Finished load; here it stops instead, so that the benchmark can read the
 * resident memory of it and its engine processes at that very moment, then ends it by its pid.
 * Only the program itself stops: the engine processes it starts don't inherit the preload, and a
 * forked child that leaves with _exit leaves at once. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

static pid_t program;

__attribute__((constructor)) static void remember_program(void) {
    program = getpid();
    unsetenv("LD_PRELOAD");
}

void _exit(int status) {
    if (getpid() == program) {
        fputs("holding\n", stdout);
        fflush(stdout);
        for (;;)
            pause();
    }
    for (;;)
        syscall(SYS_exit_group, status);
}
