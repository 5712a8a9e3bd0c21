#pragma once
// Child processes for the tests that kill a writer or race two openers for real (POSIX only): a
// fork that runs a body and ends with its exit code, a start signal that releases several children
// at once, and a bounded wait for a condition.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orlu::testing {

// Polls `condition` until it holds or `deadline` has passed; the result is the last reading. It
// only yields between readings: a writer being watched must be caught soon after it begins.
inline bool wait_for(const std::function<bool()>& condition,
                     std::chrono::seconds deadline = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

inline std::uintmax_t size_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

// Releases every child waiting on it at the same moment: they block reading a pipe that the parent
// closes.
class StartSignal {
public:
    StartSignal() {
        if (::pipe(m_ends) != 0)
            ADD_FAILURE() << "pipe failed";
    }
    ~StartSignal() {
        close_end(m_ends[0]);
        close_end(m_ends[1]);
    }
    StartSignal(const StartSignal&) = delete;
    StartSignal& operator=(const StartSignal&) = delete;

    // In a child: waits until the parent gives the signal.
    void wait() {
        close_end(m_ends[1]);
        char byte = 0;
        while (::read(m_ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // In the parent: releases every child.
    void give() { close_end(m_ends[1]); }

private:
    static void close_end(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int m_ends[2] = {-1, -1};
};

// Runs `body` in a forked child that ends with its result as the exit code, never returning into
// the test framework.
inline pid_t start_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 100;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    if (child < 0)
        ADD_FAILURE() << "fork failed";
    return child;
}

// The child's exit code, or -1 when it ended by a signal.
inline int wait_for_child(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts `writer` in a child, kills it with SIGKILL once the file at `path` has grown by `bytes`,
// and waits for its end. True when it was killed that way.
inline bool kill_writer_after(const std::filesystem::path& path, std::uintmax_t bytes,
                              const std::function<int()>& writer) {
    const auto start = size_of(path);
    const pid_t child = start_child(writer);
    if (child < 0)
        return false;
    const bool grew = wait_for([&] { return size_of(path) >= start + bytes; });
    ::kill(child, SIGKILL);
    const int code = wait_for_child(child);
    EXPECT_TRUE(grew) << "the writer never wrote " << bytes << " bytes";
    return grew && code == -1;
}

} // namespace orlu::testing
