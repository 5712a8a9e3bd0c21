#pragma once
// The integrity-events file: every event the shell observes during a sitting is logged at warn and
// appended to "integrity-events.jsonl" in the log folder as one compact JSON line.

#include "orlu/base/result.hpp"
#include "orlu/core/clock.hpp"
#include "orlu/core/integrity_event.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orlu::app {

inline constexpr std::string_view EVENTS_FILE_NAME = "integrity-events.jsonl";

// Where event lines go: the integrity-events file, or a stand-in in tests.
class EventsFile {
public:
    virtual ~EventsFile() = default;
    // Hands the bytes to the system before returning; fails with "<system message> (os error N)".
    virtual Result<void> append(std::string_view bytes) = 0;
};

// The writer of the integrity-events file. Copies share one writer: one mutex and, behind it, the
// file or nothing (opening failed). The file is closed when the last copy goes.
class EventsWriter {
public:
    // A writer without a file: events are still logged, nothing is written.
    EventsWriter();
    explicit EventsWriter(std::unique_ptr<EventsFile> file);

    [[nodiscard]] bool has_file() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;

    friend void write_integrity_event(const EventsWriter& writer,
                                      const IntegrityEvent& event) noexcept;
};

// Opens (appending, creating it and the folder when missing) the integrity-events file in `folder`.
// Never fails: a failure is logged and gives a writer without a file.
EventsWriter open_events_writer(const std::filesystem::path& folder);

// Logs the event at warn, then appends its line. Any thread may call it; lines never mix.
void write_integrity_event(const EventsWriter& writer, const IntegrityEvent& event) noexcept;

// The event's debug form: ProcessClosed { name: "obs64.exe", closed: true }.
std::string fmt_integrity_event(const IntegrityEvent& event);

// The event's line without its line feed: {"at":…,"event":{…}}, keys in byte order.
std::string event_line(std::uint64_t at, const IntegrityEvent& event);

// "at" for a wall-clock reading: whole milliseconds since 1970-01-01 00:00:00 UTC, 0 before.
std::uint64_t event_at(clock::FileTime now) noexcept;

} // namespace orlu::app
