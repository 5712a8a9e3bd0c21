#include "orlu/app/log_file.hpp"

#include "file_io.hpp"
#include "orlu/app/package.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <variant>

namespace orlu::app {
namespace {

constexpr std::string_view TARGET = "orlu_app::log_file";

// Standard error through the process's own handle, under its own lock.
class ProcessStandardError final : public log::Writer {
public:
    void write(std::string_view bytes) noexcept override { file_io::write_standard_error(bytes); }
};

ProcessStandardError& process_standard_error() {
    static ProcessStandardError* writer = new ProcessStandardError(); // never destroyed
    return *writer;
}

// Steps that open this run's log: the folder, the move of a full log, the file itself. The first
// failure ends them.
Result<file_io::AppendFile> open_for_this_run(const std::filesystem::path& folder,
                                              const std::filesystem::path& path) {
    if (auto made = file_io::create_folder_all(folder); !made)
        return std::move(made).error();
    // Size, move and opening in one turn: another process's move could otherwise take away the
    // log this one has just begun. Without a turn in time, the log stays where it is.
    const auto turn =
        file_io::FileLock::take(folder / LOG_FOLDER_LOCK_FILE_NAME, LOG_FOLDER_LOCK_WAIT);
    if (const auto size = file_io::file_size(path);
        size && *size >= LOG_MOVE_SIZE && turn.outcome() != file_io::FileLock::Outcome::Busy) {
        if (auto moved = file_io::replace_file(path, folder / PREVIOUS_LOG_FILE_NAME); !moved)
            return std::move(moved).error();
    }
    return file_io::AppendFile::open(path);
}

} // namespace

struct LogSink::Shared {
    explicit Shared(log::Writer& error_output) : standard_error(error_output) {}

    log::Writer& standard_error;
    // The last lock anyone takes: its holders may already hold their own.
    std::mutex lock;
    LogSinkState state = LogSinkState::Buffer;
    std::string buffer;
    file_io::AppendFile file;
};

LogSink::LogSink() : LogSink(process_standard_error()) {}

LogSink::LogSink(log::Writer& standard_error)
    : m_shared(std::make_unique<Shared>(standard_error)) {}

LogSink::~LogSink() = default;

void LogSink::write(std::string_view bytes) noexcept {
    // Standard error first, its lock released before the sink's mutex is taken.
    m_shared->standard_error.write(bytes);
    try {
        std::lock_guard guard(m_shared->lock);
        switch (m_shared->state) {
        case LogSinkState::Buffer:
            // A line that does not fit is dropped whole; a later, shorter one may still fit.
            if (m_shared->buffer.size() + bytes.size() <= LOG_BUFFER_CAPACITY)
                m_shared->buffer.append(bytes);
            break;
        case LogSinkState::File:
            (void)m_shared->file.write_all(bytes);
            break;
        case LogSinkState::Off:
            break;
        }
    } catch (...) {
        // Only a lack of memory gets here; the line is missing from the file.
    }
}

LogSinkState LogSink::state() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->state;
}

LogSink& log_sink() {
    static LogSink* sink = new LogSink(); // never destroyed: threads may log during exit
    return *sink;
}

void install_logger() {
    log::install(log::filter_from_environment(), log::style_from_environment(), log_sink());
}

Result<std::filesystem::path> resolve_log_folder() {
    auto base = ORLU_TRY(file_io::user_data_folder());
    return base / AppIdentity::identifier / "logs";
}

void open_log_file(LogSink& sink, const std::filesystem::path& folder) {
    const auto path = folder / LOG_FILE_NAME;
    auto opened = open_for_this_run(folder, path);
    {
        auto& shared = *sink.m_shared;
        std::lock_guard guard(shared.lock);
        if (shared.state != LogSinkState::Buffer)
            return; // opened before: the new file is closed, an error dropped, nothing logged
        if (opened) {
            shared.file = std::move(opened).value();
            // Under the mutex, so that no line comes between the buffered ones and the later ones.
            (void)shared.file.write_all(shared.buffer);
            shared.state = LogSinkState::File;
        } else {
            shared.state = LogSinkState::Off;
        }
        std::string().swap(shared.buffer);
    }
    if (opened)
        ORLU_INFO(TARGET, "the log is written to {}", file_io::path_text(path));
    else
        ORLU_ERROR(TARGET, "could not open {}: {}", file_io::path_text(path), opened.error().text);
}

Result<void> open_log_file() {
    const auto folder = ORLU_TRY(resolve_log_folder());
    open_log_file(log_sink(), folder);
    return {};
}

} // namespace orlu::app
