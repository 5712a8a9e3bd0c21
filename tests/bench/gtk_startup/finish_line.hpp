// Both start-up programs end the same way: print the wall-clock time of the first Finished load
// (ns since the epoch) and leave at once, so that tearing the engine down is not measured.
#pragma once

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace gtk_startup {

[[noreturn]] inline void print_finished_and_leave() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("finished %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    _exit(0);
}

} // namespace gtk_startup
