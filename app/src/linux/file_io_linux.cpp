#include "file_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orlu::app::file_io {
namespace {

// Writes everything or fails with errno; a write of nothing counts as a failure so that the loop
// always ends.
int write_fd(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> home_folder() {
    if (auto home = environment("HOME"))
        return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

std::string os_error_text(std::uint32_t code) {
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be the buffer.
    const char* message = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return fmt::format("{} (os error {})", message, code);
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Error{os_error_text(static_cast<std::uint32_t>(errno))};
    AppendFile file(fd);
    // A failure here shows again, and is dealt with, at the first line written.
    if (detail::ends_inside_a_line(path))
        (void)file.write_all("\n");
    return file;
}

Result<void> AppendFile::write_all(std::string_view bytes) {
    if (!is_open())
        return Error{os_error_text(EBADF)};
    if (const int code = write_fd(static_cast<int>(m_handle), bytes); code != 0)
        return Error{os_error_text(static_cast<std::uint32_t>(code))};
    return {};
}

void AppendFile::close() noexcept {
    if (m_handle != INVALID)
        ::close(static_cast<int>(m_handle));
    m_handle = INVALID;
}

std::optional<std::uint64_t> file_size(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Error{os_error_text(static_cast<std::uint32_t>(errno))};
    return {};
}

void write_standard_error(std::string_view bytes) noexcept {
    static std::mutex lock;
    std::lock_guard guard(lock);
    (void)write_fd(STDERR_FILENO, bytes);
}

Result<std::filesystem::path> user_data_folder() {
    // The XDG data home; a relative value is not a valid setting and is passed over.
    if (auto data_home = environment("XDG_DATA_HOME"); data_home && data_home->front() == '/')
        return std::filesystem::path(*data_home);
    if (auto home = home_folder())
        return std::filesystem::path(*home) / ".local" / "share";
    return Error{"the home folder is unknown"};
}

namespace detail {

std::uint32_t make_one_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0777) == 0)
        return 0;
    return static_cast<std::uint32_t>(errno);
}

bool is_not_found(std::uint32_t code) noexcept {
    return code == ENOENT;
}

bool is_folder(const std::filesystem::path& path) noexcept {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ends_inside_a_line(const std::filesystem::path& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        while (::pread(fd, &last, 1, info.st_size - 1) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
    return last != '\n';
}

std::intptr_t open_lock_file(const std::filesystem::path& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd < 0 ? -1 : fd;
}

FileLock::Outcome try_lock(std::intptr_t handle) noexcept {
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0)
            return FileLock::Outcome::Held;
        if (errno == EWOULDBLOCK)
            return FileLock::Outcome::Busy;
        if (errno != EINTR)
            return FileLock::Outcome::Unavailable; // for example a file system without locks
    }
}

void unlock_and_close(std::intptr_t handle) noexcept {
    // Closing the only descriptor of the lock file releases its lock.
    ::close(static_cast<int>(handle));
}

} // namespace detail

} // namespace orlu::app::file_io
