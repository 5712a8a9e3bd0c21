#include "orlu/app/events.hpp"

#include "file_io.hpp"
#include "orlu/app/log_file.hpp"
#include "orlu/base/log.hpp"
#include "orlu/core/text.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <iterator>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

namespace orlu::app {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view TARGET = "orlu_app::events";

// One field of an event, described once for both written forms.
struct Field {
    enum class Type : std::uint8_t { Text, Flag, Number, Enumeration };

    std::string_view name;
    Type type = Type::Text;
    std::string_view text;       // a text's value; an enumeration's JSON word
    std::string_view debug_name; // an enumeration's variant name
    std::uint64_t number = 0;    // a number; a flag as 0 or 1
    // Whether `text` reads the same in both quoted forms (the names and JSON words always do),
    // found once for both.
    bool plain = true;
};

// Every kind has at most two fields.
struct Fields {
    std::array<Field, 2> items{};
    std::size_t count = 0;

    void add(Field field) { items[count++] = field; }
};

Field text(std::string_view name, const std::string& value) {
    return {name, Field::Type::Text, value, {}, 0, text::plain_ascii_length(value) == value.size()};
}
Field flag(std::string_view name, bool value) {
    return {name, Field::Type::Flag, {}, {}, value ? 1u : 0u};
}
Field number(std::string_view name, std::uint64_t value) {
    return {name, Field::Type::Number, {}, {}, value};
}
template <typename Enumeration>
Field enumeration(std::string_view name, Enumeration value) {
    return {name, Field::Type::Enumeration, json_word(value), variant_name(value), 0};
}

// The fields of a kind, in declaration order.
Fields fields_of(const IntegrityEvent& event) {
    Fields fields;
    std::visit(
        [&fields](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, event::FocusLost> ||
                          std::is_same_v<Kind, event::OverlayShown>) {
                fields.add(text("application", kind.application));
            } else if constexpr (std::is_same_v<Kind, event::ProcessClosed>) {
                fields.add(text("name", kind.name));
                fields.add(flag("closed", kind.closed));
            } else if constexpr (std::is_same_v<Kind, event::DisplayCountChanged>) {
                fields.add(number("count", kind.count));
            } else if constexpr (std::is_same_v<Kind, event::MeasureLost>) {
                fields.add(enumeration("measure", kind.measure));
                fields.add(text("reason", kind.reason));
            } else if constexpr (std::is_same_v<Kind, event::NavigationBlocked> ||
                                 std::is_same_v<Kind, event::NewWindowBlocked> ||
                                 std::is_same_v<Kind, event::DownloadBlocked>) {
                fields.add(text("url", kind.url));
            } else if constexpr (std::is_same_v<Kind, event::PageActionBlocked>) {
                fields.add(enumeration("action", kind.action));
            } else if constexpr (std::is_same_v<Kind, event::ExamInterrupted> ||
                                 std::is_same_v<Kind, event::ExamResumed>) {
                fields.add(enumeration("reason", kind.reason));
            } else if constexpr (std::is_same_v<Kind, event::ShellPaused>) {
                fields.add(number("seconds", kind.seconds));
            } else if constexpr (std::is_same_v<Kind, event::RemoteSessionChanged>) {
                fields.add(flag("active", kind.active));
            } else if constexpr (std::is_same_v<Kind, event::DisplayMirroringChanged>) {
                fields.add(flag("mirrored", kind.mirrored));
            } else if constexpr (std::is_same_v<Kind, event::WebViewFailed>) {
                fields.add(enumeration("failure", kind.failure));
            } else {
                static_assert(std::is_same_v<Kind, event::ClipboardImageCleared> ||
                                  std::is_same_v<Kind, event::InjectedInput>,
                              "every kind with fields is listed above");
            }
        },
        event);
    return fields;
}

// Printable ASCII other than the quote and the backslash reads the same in both quoted forms;
// most names and addresses are only that, and copying them whole is several times faster.
void append_quoted(std::string& out, const Field& field,
                   void (*append_escaped)(std::string&, std::string_view)) {
    if (!field.plain) {
        append_escaped(out, field.text);
        return;
    }
    out += '"';
    out += field.text;
    out += '"';
}

void append_number(std::string& out, std::uint64_t value) {
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

void append_json_value(std::string& out, const Field& field) {
    switch (field.type) {
    case Field::Type::Text:
    case Field::Type::Enumeration:
        append_quoted(out, field, text::append_json_quoted);
        break;
    case Field::Type::Flag:
        out += field.number != 0 ? "true"sv : "false"sv;
        break;
    case Field::Type::Number:
        append_number(out, field.number);
        break;
    }
}

void append_debug_value(std::string& out, const Field& field) {
    switch (field.type) {
    case Field::Type::Text:
        append_quoted(out, field, text::append_debug_quoted);
        break;
    case Field::Type::Enumeration:
        out += field.debug_name;
        break;
    case Field::Type::Flag:
        out += field.number != 0 ? "true"sv : "false"sv;
        break;
    case Field::Type::Number:
        append_number(out, field.number);
        break;
    }
}

// The real file: each append is one unbuffered write, so a line reaches the system at once.
class FileEvents final : public EventsFile {
public:
    explicit FileEvents(file_io::AppendFile file) : m_file(std::move(file)) {}
    Result<void> append(std::string_view bytes) override { return m_file.write_all(bytes); }

private:
    file_io::AppendFile m_file;
};

Result<file_io::AppendFile> open_events_file(const std::filesystem::path& folder,
                                             const std::filesystem::path& path) {
    if (auto made = file_io::create_folder_all(folder); !made)
        return std::move(made).error();
    // In turn with other processes, so that two of them never both end the same torn line.
    const auto turn =
        file_io::FileLock::take(folder / LOG_FOLDER_LOCK_FILE_NAME, LOG_FOLDER_LOCK_WAIT);
    return file_io::AppendFile::open(path);
}

} // namespace

struct EventsWriter::Shared {
    std::mutex lock;
    std::unique_ptr<EventsFile> file; // never replaced once the writer exists
};

EventsWriter::EventsWriter() : m_shared(std::make_shared<Shared>()) {}

EventsWriter::EventsWriter(std::unique_ptr<EventsFile> file) : EventsWriter() {
    m_shared->file = std::move(file);
}

bool EventsWriter::has_file() const noexcept {
    return m_shared->file != nullptr;
}

std::uint64_t event_at(clock::FileTime now) noexcept {
    if (now <= clock::UNIX_EPOCH_AS_FILETIME)
        return 0;
    return static_cast<std::uint64_t>(now - clock::UNIX_EPOCH_AS_FILETIME) / 10'000;
}

namespace {

// The event's line, without its line feed, after what `line` holds.
void append_event_line(std::string& line, std::uint64_t at, const IntegrityEvent& event,
                       const Fields& fields) {
    const Field kind{"kind", Field::Type::Enumeration, json_word(event), {}, 0};
    std::array<const Field*, 3> keys{&kind};
    for (std::size_t i = 0; i < fields.count; ++i)
        keys[1 + i] = &fields.items[i];
    const std::size_t count = 1 + fields.count;
    // Byte order of the names; three keys at most, so a plain insertion sort.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && keys[j]->name < keys[j - 1]->name; --j)
            std::swap(keys[j], keys[j - 1]);

    line += R"({"at":)"sv;
    append_number(line, at);
    line += R"(,"event":{)"sv;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            line += ',';
        // The names are ours and plain.
        line += '"';
        line += keys[i]->name;
        line += R"(":)"sv;
        append_json_value(line, *keys[i]);
    }
    line += "}}"sv;
}

// The event's debug form after what `out` holds.
void append_debug_form(std::string& out, const IntegrityEvent& event, const Fields& fields) {
    out += variant_name(event);
    if (fields.count == 0)
        return;
    out += " { "sv;
    for (std::size_t i = 0; i < fields.count; ++i) {
        if (i != 0)
            out += ", "sv;
        out += fields.items[i].name;
        out += ": "sv;
        append_debug_value(out, fields.items[i]);
    }
    out += " }"sv;
}

// A buffer kept by each writing thread between events, so that an event costs no allocation; a
// rare long one does not keep its memory.
class ReusedText {
public:
    explicit ReusedText(std::string& text) : m_text(text) { m_text.clear(); }
    ~ReusedText() {
        if (m_text.capacity() > 16'384)
            std::string().swap(m_text);
    }
    ReusedText(const ReusedText&) = delete;
    ReusedText& operator=(const ReusedText&) = delete;
    std::string& text() { return m_text; }

private:
    std::string& m_text;
};

} // namespace

std::string event_line(std::uint64_t at, const IntegrityEvent& event) {
    std::string line;
    append_event_line(line, at, event, fields_of(event));
    return line;
}

std::string fmt_integrity_event(const IntegrityEvent& event) {
    std::string out;
    append_debug_form(out, event, fields_of(event));
    return out;
}

EventsWriter open_events_writer(const std::filesystem::path& folder) {
    const auto path = folder / EVENTS_FILE_NAME;
    auto opened = open_events_file(folder, path);
    if (!opened) {
        ORLU_ERROR(TARGET, "could not open {}: {}", file_io::path_text(path), opened.error().text);
        return EventsWriter();
    }
    ORLU_INFO(TARGET, "integrity events are written to {}", file_io::path_text(path));
    return EventsWriter(std::make_unique<FileEvents>(std::move(opened).value()));
}

void write_integrity_event(const EventsWriter& writer, const IntegrityEvent& event) noexcept {
    try {
        thread_local std::string message_buffer;
        thread_local std::string line_buffer;
        const Fields fields = fields_of(event);
        // Logged before anything else, so the event reaches the log even when the file cannot
        // take it; and before the writer's mutex, which the log sink's mutex must follow.
        if (log::enabled(log::Level::Warn, TARGET)) {
            ReusedText message(message_buffer);
            message.text() += "integrity event: "sv;
            append_debug_form(message.text(), event, fields);
            log::log_text(log::Level::Warn, TARGET, message.text());
        }
        ReusedText line(line_buffer);
        append_event_line(line.text(), event_at(clock::wall_now()), event, fields);
        line.text() += '\n';

        auto& shared = *writer.m_shared;
        std::lock_guard guard(shared.lock);
        if (!shared.file)
            return;
        if (auto written = shared.file->append(line.text()); !written) {
            // Logged with the mutex held: the next event waits until this one is accounted for.
            ORLU_ERROR(TARGET, "could not write an integrity event: {}", written.error().text);
        }
    } catch (...) {
        // Only a lack of memory gets here; the event is lost for the file, the program goes on.
    }
}

} // namespace orlu::app
