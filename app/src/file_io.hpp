#pragma once
// The few file operations the log and the integrity-events file need. Each platform implements
// them with its own calls, so that a failure carries the system's own error number and message.

#include "orlu/base/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlu::app::file_io {

// A failed file operation as the user reads it: "<system message> (os error N)".
std::string os_error_text(std::uint32_t code);

// The path as UTF-8 text, for log lines.
std::string path_text(const std::filesystem::path& path);

// A file opened for appending: every write lands at the end, whoever else writes to it.
class AppendFile {
public:
    AppendFile() noexcept = default;
    AppendFile(AppendFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = INVALID; }
    AppendFile& operator=(AppendFile&& other) noexcept {
        if (this != &other) {
            close();
            m_handle = other.m_handle;
            other.m_handle = INVALID;
        }
        return *this;
    }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile() { close(); }

    // Creates the file when missing and never truncates it; other processes may read, write and
    // delete it while it is open. The files opened this way hold lines: when the last byte is not
    // a line feed (a writer was killed in the middle of a line), one is written first, so that the
    // torn line stays alone and the first line of this run is whole.
    static Result<AppendFile> open(const std::filesystem::path& path);

    [[nodiscard]] bool is_open() const noexcept { return m_handle != INVALID; }

    // Hands every byte to the system, or fails with the error's text.
    Result<void> write_all(std::string_view bytes);

private:
    static constexpr std::intptr_t INVALID = -1;
    explicit AppendFile(std::intptr_t handle) noexcept : m_handle(handle) {}
    void close() noexcept;

    std::intptr_t m_handle = INVALID; // a file descriptor or a HANDLE
};

// A lock that processes take in turn on a file, held until the owner goes. The system releases it
// when its holder ends, however it ends, so a killed process never leaves it taken.
class FileLock {
public:
    enum class Outcome : std::uint8_t {
        Held,        // this process holds the lock
        Busy,        // another process held it for the whole wait
        Unavailable, // the file cannot be opened or locked here
    };

    // Takes the lock on `path`, creating the file when missing (it is never deleted: a deleted lock
    // file would let two processes hold two different locks). Waits at most `wait` for a holder.
    static FileLock take(const std::filesystem::path& path,
                         std::chrono::milliseconds wait) noexcept;

    FileLock(FileLock&& other) noexcept : m_handle(other.m_handle), m_outcome(other.m_outcome) {
        other.m_handle = INVALID;
    }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    [[nodiscard]] Outcome outcome() const noexcept { return m_outcome; }

private:
    static constexpr std::intptr_t INVALID = -1;
    FileLock(std::intptr_t handle, Outcome outcome) noexcept
        : m_handle(handle), m_outcome(outcome) {}
    void release() noexcept;

    std::intptr_t m_handle = INVALID; // a file descriptor or a HANDLE; open only while held
    Outcome m_outcome = Outcome::Unavailable;
};

// Creates the folder and every missing parent; an existing folder is fine.
Result<void> create_folder_all(const std::filesystem::path& folder);

// The size of the file, or nothing when it cannot be read (for example, it does not exist).
std::optional<std::uint64_t> file_size(const std::filesystem::path& path);

// Moves `from` to `to`, replacing a file that is already there.
Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes to the process's standard error, holding a lock of its own only for that write. Failures
// are ignored: a process without a console simply writes nothing there.
void write_standard_error(std::string_view bytes) noexcept;

// The per-user folder that applications keep their local data in.
Result<std::filesystem::path> user_data_folder();

namespace detail {
// The platform's half of create_folder_all: one folder, 0 on success or the error number.
std::uint32_t make_one_folder(const std::filesystem::path& folder);
bool is_not_found(std::uint32_t code) noexcept;
bool is_folder(const std::filesystem::path& path) noexcept;

// The platform's half of AppendFile::open: whether the file's last byte is something other than a
// line feed. An empty or unreadable file has no torn line.
bool ends_inside_a_line(const std::filesystem::path& path) noexcept;

// The platform's half of FileLock: the lock file opened (INVALID when it cannot be), one attempt
// to lock it without waiting, and the release that also closes it.
std::intptr_t open_lock_file(const std::filesystem::path& path) noexcept;
FileLock::Outcome try_lock(std::intptr_t handle) noexcept;
void unlock_and_close(std::intptr_t handle) noexcept;
} // namespace detail

} // namespace orlu::app::file_io
