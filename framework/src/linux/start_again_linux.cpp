#include "../start_again.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace framework::process {

orlu::Result<void> platform_start_again() {
    // The kernel keeps the arguments as NUL-separated texts; they are the ones to start with.
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return orlu::make_error("could not read this process's arguments");
    std::string raw;
    char buffer[4096];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::vector<std::string> args;
    std::string current;
    for (char c : raw) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        args.push_back(current);
    if (args.empty())
        return orlu::make_error("this process has no arguments to start again with");

    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    const int error = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return orlu::make_error(fmt::format("could not start the program again: {} (os error {})",
                                            std::strerror(error), error));
    return {};
}

} // namespace framework::process
