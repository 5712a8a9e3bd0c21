#pragma once
// The logging facade every layer writes through: a level, a target (the calling module's path, such
// as "orlu_app::log_file") and a formatted message. The filter comes from ORLU_LOG, the colour
// style from ORLU_LOG_STYLE; the shell installs the logger once at start with its sink as the
// output.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlu::log {

// Ordered from least to most verbose; a filter level admits itself and everything before it.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A level filter: 0 is "off", otherwise a Level's value.
using LevelFilter = std::uint8_t;
inline constexpr LevelFilter LEVEL_OFF = 0;

inline constexpr std::string_view FILTER_VARIABLE = "ORLU_LOG";
inline constexpr std::string_view STYLE_VARIABLE = "ORLU_LOG_STYLE";
inline constexpr std::string_view DEFAULT_FILTER =
    "warn,orlu=info,orlu_app=info,orlu_core=info,orlu_lockdown_macos=info,orlu_lockdown_windows="
    "info";

std::string_view level_name(Level level) noexcept;

// Comma-separated directives: a bare level applies to every target; "name=level" applies to the
// targets that begin with name, the longest matching name winning. A directive that does not parse
// is skipped; a bare word that is not a level names a target admitted at every level.
class Filter {
public:
    struct Directive {
        std::string name; // empty: every target
        LevelFilter level;
    };

    static Filter parse(std::string_view text);

    [[nodiscard]] LevelFilter level_for(std::string_view target) const noexcept;
    [[nodiscard]] bool admits(Level level, std::string_view target) const noexcept {
        return static_cast<LevelFilter>(level) <= level_for(target);
    }
    // The most verbose level any directive admits.
    [[nodiscard]] LevelFilter max_level() const noexcept { return m_max; }
    [[nodiscard]] const std::vector<Directive>& directives() const noexcept { return m_directives; }

private:
    std::vector<Directive> m_directives;
    LevelFilter m_max = static_cast<LevelFilter>(Level::Error);
};

enum class Style : std::uint8_t { Plain, Ansi };

// Only "always" turns the colour codes on.
Style parse_style(std::optional<std::string_view> value) noexcept;

// The destination of formatted lines. Each call carries one whole line (continuations included).
class Writer {
public:
    virtual ~Writer() = default;
    virtual void write(std::string_view bytes) noexcept = 0;
};

// One line: "[time LEVEL target] message\n", continuation lines indented by four spaces, the target
// and its space left out when empty.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message, Style style);

// Installs the process's logger. The writer must outlive every later log call.
void install(Filter filter, Style style, Writer& writer);

// Builds the filter and style from the environment, as start-up does.
Filter filter_from_environment();
Style style_from_environment();

// Removes the logger (tests): later calls log nothing.
void uninstall() noexcept;

namespace detail {
extern std::atomic<LevelFilter> max_level;
bool enabled_slow(Level level, std::string_view target) noexcept;
void emit(Level level, std::string_view target, std::string_view message) noexcept;
} // namespace detail

// The facade's maximum level: what any directive admits, or off without a logger.
inline LevelFilter max_level() noexcept {
    return detail::max_level.load(std::memory_order_relaxed);
}

inline bool enabled(Level level, std::string_view target) noexcept {
    return static_cast<LevelFilter>(level) <= max_level() && detail::enabled_slow(level, target);
}

// Emits a message that is already whole, without asking the filter: for a caller that builds the
// message itself after asking `enabled`.
inline void log_text(Level level, std::string_view target, std::string_view message) noexcept {
    detail::emit(level, target, message);
}

// Formats and emits without asking the filter; the macros below ask first, so that the arguments of
// a disabled line are never evaluated.
template <typename... Args>
void log_unchecked(Level level, std::string_view target, fmt::format_string<Args...> format,
                   Args&&... args) noexcept {
    try {
        // On the stack: most messages fit, and then a line costs no allocation.
        fmt::memory_buffer message;
        fmt::format_to(fmt::appender(message), format, std::forward<Args>(args)...);
        detail::emit(level, target, std::string_view(message.data(), message.size()));
    } catch (...) {
        // Formatting only fails for lack of memory; a lost line never stops the program.
    }
}

} // namespace orlu::log

#define ORLU_LOG_AT(level, target, ...)                                                            \
    do {                                                                                           \
        if (::orlu::log::enabled(level, target))                                                   \
            ::orlu::log::log_unchecked(level, target, __VA_ARGS__);                                \
    } while (false)
#define ORLU_ERROR(target, ...) ORLU_LOG_AT(::orlu::log::Level::Error, target, __VA_ARGS__)
#define ORLU_WARN(target, ...) ORLU_LOG_AT(::orlu::log::Level::Warn, target, __VA_ARGS__)
#define ORLU_INFO(target, ...) ORLU_LOG_AT(::orlu::log::Level::Info, target, __VA_ARGS__)
#define ORLU_DEBUG(target, ...) ORLU_LOG_AT(::orlu::log::Level::Debug, target, __VA_ARGS__)
#define ORLU_TRACE(target, ...) ORLU_LOG_AT(::orlu::log::Level::Trace, target, __VA_ARGS__)
