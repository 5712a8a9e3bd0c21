#include "orlu/app/events.hpp"

#include "file_io.hpp"
#include "orlu/app/log_file.hpp"
#include "orlu/core/log.hpp"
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

constexpr std::string_view TARGET = "orlu_app::events";

// One field of an event, described once for both written forms.
struct Field {
    enum class Type : std::uint8_t { Text, Flag, Number, Enumeration };

    std::string_view name;
    Type type = Type::Text;
    std::string_view text;       // a text's value; an enumeration's JSON word
    std::string_view debug_name; // an enumeration's variant name
    std::uint64_t number = 0;    // a number; a flag as 0 or 1
};

// Every kind has at most two fields.
struct Fields {
    std::array<Field, 2> items{};
    std::size_t count = 0;

    void add(Field field) { items[count++] = field; }
};

Field text(std::string_view name, const std::string& value) {
    return {name, Field::Type::Text, value, {}, 0};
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
bool needs_no_escapes(std::string_view value) noexcept {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\')
            return false;
    }
    return true;
}

void append_quoted(std::string& out, std::string_view value,
                   void (*append_escaped)(std::string&, std::string_view)) {
    if (!needs_no_escapes(value)) {
        append_escaped(out, value);
        return;
    }
    out += '"';
    out += value;
    out += '"';
}

void append_json_value(std::string& out, const Field& field) {
    switch (field.type) {
    case Field::Type::Text:
    case Field::Type::Enumeration:
        append_quoted(out, field.text, text::append_json_quoted);
        break;
    case Field::Type::Flag:
        out += field.number != 0 ? "true" : "false";
        break;
    case Field::Type::Number:
        fmt::format_to(std::back_inserter(out), "{}", field.number);
        break;
    }
}

void append_debug_value(std::string& out, const Field& field) {
    switch (field.type) {
    case Field::Type::Text:
        append_quoted(out, field.text, text::append_debug_quoted);
        break;
    case Field::Type::Enumeration:
        out += field.debug_name;
        break;
    case Field::Type::Flag:
        out += field.number != 0 ? "true" : "false";
        break;
    case Field::Type::Number:
        fmt::format_to(std::back_inserter(out), "{}", field.number);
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

std::string event_line(std::uint64_t at, const IntegrityEvent& event) {
    const Fields fields = fields_of(event);
    std::array<Field, 3> keys{};
    keys[0] = Field{"kind", Field::Type::Enumeration, json_word(event), {}, 0};
    std::copy_n(fields.items.begin(), fields.count, keys.begin() + 1);
    const std::size_t count = 1 + fields.count;
    // Byte order of the names; three keys at most, so a plain insertion sort.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && keys[j].name < keys[j - 1].name; --j)
            std::swap(keys[j], keys[j - 1]);

    std::string line;
    line.reserve(64);
    fmt::format_to(std::back_inserter(line), "{{\"at\":{},\"event\":{{", at);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            line += ',';
        append_quoted(line, keys[i].name, text::append_json_quoted);
        line += ':';
        append_json_value(line, keys[i]);
    }
    line += "}}";
    return line;
}

std::string fmt_integrity_event(const IntegrityEvent& event) {
    const Fields fields = fields_of(event);
    std::string out(variant_name(event));
    if (fields.count == 0)
        return out;
    out += " { ";
    for (std::size_t i = 0; i < fields.count; ++i) {
        if (i != 0)
            out += ", ";
        out += fields.items[i].name;
        out += ": ";
        append_debug_value(out, fields.items[i]);
    }
    out += " }";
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
        // Logged before anything else, so the event reaches the log even when the file cannot
        // take it; and before the writer's mutex, which the log sink's mutex must follow.
        ORLU_WARN(TARGET, "integrity event: {}", fmt_integrity_event(event));
        auto line = event_line(event_at(clock::wall_now()), event);
        line += '\n';

        auto& shared = *writer.m_shared;
        std::lock_guard guard(shared.lock);
        if (!shared.file)
            return;
        if (auto written = shared.file->append(line); !written) {
            // Logged with the mutex held: the next event waits until this one is accounted for.
            ORLU_ERROR(TARGET, "could not write an integrity event: {}", written.error().text);
        }
    } catch (...) {
        // Only a lack of memory gets here; the event is lost for the file, the program goes on.
    }
}

} // namespace orlu::app
