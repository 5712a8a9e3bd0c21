#include "orlu/base/log.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

namespace orlu::log {
namespace {

using namespace std::string_view_literals;

char ascii_lower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::optional<LevelFilter> parse_level(std::string_view word) {
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    if (lower == "off")
        return LEVEL_OFF;
    if (lower == "error")
        return static_cast<LevelFilter>(Level::Error);
    if (lower == "warn")
        return static_cast<LevelFilter>(Level::Warn);
    if (lower == "info")
        return static_cast<LevelFilter>(Level::Info);
    if (lower == "debug")
        return static_cast<LevelFilter>(Level::Debug);
    if (lower == "trace")
        return static_cast<LevelFilter>(Level::Trace);
    return std::nullopt;
}

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool valid_target_name(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '=' || static_cast<unsigned char>(c) < 0x20 || c == ' ';
    });
}

std::optional<std::string> environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::string_view ansi_colour(Level level) {
    switch (level) {
    case Level::Error:
        return "\x1b[31m";
    case Level::Warn:
        return "\x1b[33m";
    case Level::Info:
        return "\x1b[32m";
    case Level::Debug:
        return "\x1b[34m";
    case Level::Trace:
        return "\x1b[36m";
    }
    return "";
}

// "YYYY-MM-DDTHH:MM:SSZ " for one second, made again only when the second changes.
class TimeStamp {
public:
    std::string_view text_for(std::chrono::system_clock::time_point time) noexcept {
        const auto second = std::chrono::floor<std::chrono::seconds>(time);
        if (!m_valid || second != m_second) {
            write(second);
            m_second = second;
            m_valid = true;
        }
        return {m_text.data(), m_length};
    }

private:
    void write(std::chrono::sys_seconds second) noexcept {
        // The calendar from the clock's own types: the same on every platform, before 1970 too.
        const auto day = std::chrono::floor<std::chrono::days>(second);
        const std::chrono::year_month_day date(day);
        const std::chrono::hh_mm_ss time(second - day);
        // The clock's range (nanoseconds from 1970) keeps the year to four digits.
        const int year = static_cast<int>(date.year());
        char* out = m_text.data();
        const auto digits = [&out](int value, int count) {
            for (int i = count - 1; i >= 0; --i) {
                out[i] = static_cast<char>('0' + value % 10);
                value /= 10;
            }
            out += count;
        };
        digits(year, 4);
        *out++ = '-';
        digits(static_cast<int>(static_cast<unsigned>(date.month())), 2);
        *out++ = '-';
        digits(static_cast<int>(static_cast<unsigned>(date.day())), 2);
        *out++ = 'T';
        digits(static_cast<int>(time.hours().count()), 2);
        *out++ = ':';
        digits(static_cast<int>(time.minutes().count()), 2);
        *out++ = ':';
        digits(static_cast<int>(time.seconds().count()), 2);
        *out++ = 'Z';
        *out++ = ' ';
        m_length = static_cast<std::size_t>(out - m_text.data());
    }

    std::array<char, 21> m_text{};
    std::size_t m_length = 0;
    std::chrono::sys_seconds m_second{};
    bool m_valid = false;
};

// The level's name in its field of five characters.
std::string_view level_field(Level level) noexcept {
    switch (level) {
    case Level::Error:
        return "ERROR";
    case Level::Warn:
        return "WARN ";
    case Level::Info:
        return "INFO ";
    case Level::Debug:
        return "DEBUG";
    case Level::Trace:
        return "TRACE";
    }
    return "     ";
}

// The whole line into `line`, in one pass over the message.
void append_line(std::string& line, std::string_view time_text, Level level,
                 std::string_view target, std::string_view message, Style style) {
    const bool ansi = style == Style::Ansi;
    line.reserve(line.size() + message.size() + target.size() + 48);
    line += ansi ? "\x1b[2m[\x1b[0m"sv : "["sv;
    line += time_text;
    if (ansi) {
        line += ansi_colour(level);
        line += level_field(level);
        line += "\x1b[0m"sv;
    } else {
        line += level_field(level);
    }
    if (!target.empty()) {
        line += ' ';
        line += target;
    }
    line += ansi ? "\x1b[2m]\x1b[0m "sv : "] "sv;
    // Every line break of the message is followed by the continuation's indent.
    for (;;) {
        const auto end = message.find('\n');
        if (end == std::string_view::npos)
            break;
        line += message.substr(0, end + 1);
        line += "    "sv;
        message.remove_prefix(end + 1);
    }
    line += message;
    line += '\n';
}

struct Installed {
    std::mutex lock; // keeps lines whole and in one order
    Filter filter;
    Style style = Style::Plain;
    Writer* writer = nullptr;
    // Behind the lock: the stamp of the latest second, and the line's buffer, kept between lines so
    // that a line costs no allocation.
    TimeStamp stamp;
    std::string line;
};

Installed& installed() {
    static Installed* state = new Installed(); // never destroyed: threads may log during exit
    return *state;
}

} // namespace

namespace detail {
std::atomic<LevelFilter> max_level{LEVEL_OFF};

bool enabled_slow(Level level, std::string_view target) noexcept {
    auto& state = installed();
    // The filter is written once, before max_level becomes non-zero, and never changed while a
    // logger is installed, so reading it here needs no lock.
    return state.writer != nullptr && state.filter.admits(level, target);
}

void emit(Level level, std::string_view target, std::string_view message) noexcept {
    auto& state = installed();
    try {
        std::lock_guard guard(state.lock);
        if (state.writer == nullptr)
            return;
        state.line.clear();
        append_line(state.line, state.stamp.text_for(std::chrono::system_clock::now()), level,
                    target, message, state.style);
        state.writer->write(state.line);
        // A rare long line does not keep its memory for the rest of the run.
        if (state.line.capacity() > 65'536)
            std::string().swap(state.line);
    } catch (...) {
        // A line that cannot be built is lost; logging never fails outward.
    }
}
} // namespace detail

std::string_view level_name(Level level) noexcept {
    auto name = level_field(level);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return name;
}

Filter Filter::parse(std::string_view text) {
    Filter filter;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        const auto part = trim(text.substr(start, end - start));
        start = end + 1;
        if (part.empty())
            continue;
        const auto equals = part.find('=');
        if (equals == std::string_view::npos) {
            if (auto level = parse_level(part))
                filter.m_directives.push_back({"", *level});
            else if (valid_target_name(part))
                filter.m_directives.push_back(
                    {std::string(part), static_cast<LevelFilter>(Level::Trace)});
            continue;
        }
        const auto name = trim(part.substr(0, equals));
        const auto level = parse_level(trim(part.substr(equals + 1)));
        if (!level || !valid_target_name(name))
            continue; // nonsense: skipped
        filter.m_directives.push_back({std::string(name), *level});
    }
    if (filter.m_directives.empty())
        filter.m_directives.push_back({"", static_cast<LevelFilter>(Level::Error)});
    filter.m_max = LEVEL_OFF;
    for (const auto& directive : filter.m_directives)
        filter.m_max = std::max(filter.m_max, directive.level);
    return filter;
}

LevelFilter Filter::level_for(std::string_view target) const noexcept {
    // The longest matching name wins; among equal names the later directive wins.
    std::optional<LevelFilter> best;
    std::size_t best_length = 0;
    for (const auto& directive : m_directives) {
        if (!target.starts_with(directive.name))
            continue;
        if (!best || directive.name.size() >= best_length) {
            best = directive.level;
            best_length = directive.name.size();
        }
    }
    return best.value_or(LEVEL_OFF);
}

Style parse_style(std::optional<std::string_view> value) noexcept {
    return value && *value == "always" ? Style::Ansi : Style::Plain;
}

std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, Style style) {
    TimeStamp stamp;
    std::string line;
    append_line(line, stamp.text_for(time), level, target, message, style);
    return line;
}

void install(Filter filter, Style style, Writer& writer) {
    auto& state = installed();
    std::lock_guard guard(state.lock);
    detail::max_level.store(LEVEL_OFF, std::memory_order_relaxed);
    state.filter = std::move(filter);
    state.style = style;
    state.writer = &writer;
    detail::max_level.store(state.filter.max_level(), std::memory_order_release);
}

void uninstall() noexcept {
    auto& state = installed();
    std::lock_guard guard(state.lock);
    detail::max_level.store(LEVEL_OFF, std::memory_order_relaxed);
    state.writer = nullptr;
}

Filter filter_from_environment() {
    if (auto text = environment(FILTER_VARIABLE))
        return Filter::parse(*text);
    return Filter::parse(DEFAULT_FILTER);
}

Style style_from_environment() {
    auto value = environment(STYLE_VARIABLE);
    return value ? parse_style(std::string_view(*value)) : parse_style(std::nullopt);
}

} // namespace orlu::log
