#pragma once
// The log sink and the log file. Every line goes to standard error and, once the start-up hook has
// opened it, to "orlu.log" in the application's log folder; lines logged before that are held in a
// start-up buffer and written to the file first.

#include "orlu/base/log.hpp"
#include "orlu/base/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace orlu::app {

inline constexpr std::string_view LOG_FILE_NAME = "orlu.log";
inline constexpr std::string_view PREVIOUS_LOG_FILE_NAME = "orlu.previous.log";
// A log that has reached this size at start is moved aside to the previous log.
inline constexpr std::uint64_t LOG_MOVE_SIZE = 1'048'576;
// The start-up buffer never holds more than this; a line that does not fit is dropped.
inline constexpr std::size_t LOG_BUFFER_CAPACITY = 65'536;

// Processes that start together take turns on this file in the log folder while they move the log
// aside and open their files, so that one never moves away the log that another has just begun.
inline constexpr std::string_view LOG_FOLDER_LOCK_FILE_NAME = "orlu.lock";
// How long a process waits for another one's turn; after that it opens its files without the move.
inline constexpr std::chrono::milliseconds LOG_FOLDER_LOCK_WAIT{2000};

enum class LogSinkState : std::uint8_t { Buffer, File, Off };

// The logger's only output. Writing never fails and always takes the whole line.
class LogSink final : public log::Writer {
public:
    // Writes to the process's standard error first.
    LogSink();
    // Writes to `standard_error` in place of the process's standard error (tests).
    explicit LogSink(log::Writer& standard_error);
    ~LogSink() override;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    void write(std::string_view bytes) noexcept override;

    [[nodiscard]] LogSinkState state() const;

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;

    friend void open_log_file(LogSink& sink, const std::filesystem::path& folder);
};

// The process's sink; it lives until the process ends, since any thread may log during exit.
LogSink& log_sink();

// Installs the process's logger: the filter and the style from the environment, the process's
// sink as the output. Start-up calls it once, before any other thread runs.
void install_logger();

// The application's log folder: the user's local data folder, the identifier, then "logs".
Result<std::filesystem::path> resolve_log_folder();

// Opens "orlu.log" in `folder` for the sink, moving a log of LOG_MOVE_SIZE bytes or more to the
// previous log first, and writes the start-up buffer into it. A failure is logged and leaves the
// sink writing to standard error only. Only the first call has an effect.
void open_log_file(LogSink& sink, const std::filesystem::path& folder);

// The start-up hook's log-file step for the process's sink: fails only when the log folder cannot
// be resolved.
Result<void> open_log_file();

} // namespace orlu::app
