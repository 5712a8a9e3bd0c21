// SIGINT, SIGTERM and SIGHUP are the Linux build's console control events. The signal handler only
// writes one byte to a pipe (async-signal-safe, and it works whatever signal mask other threads
// have); the termination thread reads the bytes one by one, so pending requests are counted like
// the Windows semaphore counts them.

#include "file_io.hpp"
#include "termination.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orlu::app::detail {
namespace {

int pipe_fds[2] = {-1, -1};

void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe drops the request, as a full semaphore would.
    [[maybe_unused]] const auto written = ::write(pipe_fds[1], &byte, 1);
    errno = saved;
}

} // namespace

Result<std::function<bool()>> register_termination_handler() {
    if (pipe_fds[0] == -1 && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return make_error(file_io::os_error_text(static_cast<std::uint32_t>(errno)));
    ::fcntl(pipe_fds[1], F_SETFL, ::fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return make_error(file_io::os_error_text(static_cast<std::uint32_t>(errno)));
    }
    const int read_fd = pipe_fds[0];
    return std::function<bool()>([read_fd] {
        char byte = 0;
        for (;;) {
            const auto got = ::read(read_fd, &byte, 1);
            if (got == 1)
                return true;
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
    });
}

} // namespace orlu::app::detail
