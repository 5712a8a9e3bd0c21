/* Preloaded into the bare engine program by the shell's start-up benchmark. That program leaves
 * with _exit at its first Finished load; here it stops instead, so that the benchmark can read the
 * resident memory of it and its engine processes at that very moment, then ends it by its pid. */
#include <stdio.h>
#include <unistd.h>

void _exit(int status) {
    (void)status;
    fputs("holding\n", stdout);
    fflush(stdout);
    for (;;)
        pause();
}
