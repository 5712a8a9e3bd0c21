/*
 * Finds the running program's own path through the kernel's /proc/self/exe link.
 */
#include "platform.hpp"

#include <climits>
#include <unistd.h>

namespace orlu::app {

std::optional<std::string> executable_path() {
    char buffer[PATH_MAX];
    const auto length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path silently, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace orlu::app
