#include "framework/ipc.hpp"

#include "app_state.hpp"
#include "orlu/base/log.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace framework {
namespace {

constexpr std::string_view TARGET = "framework::ipc";

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += fmt::format("\\u{{{:x}}}", c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string float_text(double value) {
    auto text = fmt::format("{}", value);
    // A whole number still reads as a floating-point one.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return std::nullopt;
        const int v = value_of(c);
        if (v < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    if (padding > 2)
        return std::nullopt;
    return out;
}

// Parses a page's message. Arrays and objects nested deeper than the limit are not built (the
// parser walks over them on a stack of its own, on the heap), and `too_deep` says there were some.
nlohmann::json parse_call(std::string_view message, bool& too_deep) {
    const nlohmann::json::parser_callback_t bounded =
        [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            // `depth` counts the levels around the one that opens: the message itself is at 0.
            if (opens && static_cast<std::size_t>(depth) >= IPC_NESTING_LIMIT) {
                too_deep = true;
                return false;
            }
            return true;
        };
    return nlohmann::json::parse(message, bounded, false);
}

} // namespace

std::string describe_value(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
        return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case nlohmann::json::value_t::string:
        return "string " + quote_text(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        return "null";
    }
    return "null";
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_value(value), expected);
}

std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
    if (expected.empty())
        return fmt::format("unknown variant `{}`, there are no variants", variant);
    if (expected.size() == 1)
        return fmt::format("unknown variant `{}`, expected `{}`", variant, expected[0]);
    std::string list;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0)
            list += ", ";
        list += fmt::format("`{}`", expected[i]);
    }
    return fmt::format("unknown variant `{}`, expected one of {}", variant, list);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    return fmt::format(
        "command {} expected a value for key {} but the IPC call used a bytes payload", command,
        key);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string state_not_managed_for_field(std::string_view field, std::string_view command) {
    return fmt::format("state not managed for field `{}` on command `{}`. You must call "
                       "`.manage()` before using this command",
                       field, command);
}

orlu::Result<std::string, ArgError> FromArg<std::string>::read(const nlohmann::json& value) {
    if (!value.is_string())
        return ArgError{invalid_type(value, "a string")};
    return value.get<std::string>();
}

orlu::Result<bool, ArgError> FromArg<bool>::read(const nlohmann::json& value) {
    if (!value.is_boolean())
        return ArgError{invalid_type(value, "a boolean")};
    return value.get<bool>();
}

orlu::Result<double, ArgError> FromArg<double>::read(const nlohmann::json& value) {
    if (!value.is_number())
        return ArgError{invalid_type(value, "f64")};
    return value.get<double>();
}

orlu::Result<std::int64_t, ArgError> FromArg<std::int64_t>::read(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return ArgError{invalid_value(value, "i64")};
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer())
        return ArgError{invalid_type(value, "i64")};
    return value.get<std::int64_t>();
}

orlu::Result<std::uint32_t, ArgError> FromArg<std::uint32_t>::read(const nlohmann::json& value) {
    if (!value.is_number_integer())
        return ArgError{invalid_type(value, "u32")};
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            return ArgError{invalid_value(value, "u32")};
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
        return ArgError{invalid_value(value, "u32")};
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

Invoke::Invoke(std::shared_ptr<detail::InvokeState> state) : m_state(std::move(state)) {}
Invoke::Invoke(Invoke&&) noexcept = default;
Invoke& Invoke::operator=(Invoke&& other) noexcept {
    if (this != &other) {
        if (m_state && !m_state->answered)
            m_state->answer(
                false,
                nlohmann::json(fmt::format("command {} did not answer", m_state->command)).dump());
        m_state = std::move(other.m_state);
    }
    return *this;
}

Invoke::~Invoke() {
    if (m_state && !m_state->answered)
        m_state->answer(
            false,
            nlohmann::json(fmt::format("command {} did not answer", m_state->command)).dump());
}

const std::string& Invoke::command() const {
    return m_state->command;
}
const InvokeBody& Invoke::body() const {
    return m_state->body;
}
const std::string& Invoke::page_url() const {
    return m_state->page_url;
}
const std::string& Invoke::window_label() const {
    return m_state->window_label;
}
const App& Invoke::app() const {
    return m_state->app;
}

std::optional<WebviewWindow> Invoke::window() const {
    auto window = m_state->window.lock();
    if (!window || !window->alive)
        return std::nullopt;
    return WebviewWindow(window);
}

void Invoke::resolve(nlohmann::json value) {
    m_state->answer(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Invoke::reject(std::string text) {
    m_state->answer(false, nlohmann::json(std::move(text))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Invoke::answered() const {
    return m_state->answered.load();
}

orlu::Result<const nlohmann::json*> Invoke::arg_value(std::string_view key) const {
    const auto* json = body().json();
    if (!json)
        return orlu::Error{invalid_args(key, command(), bytes_payload(command(), key))};
    if (json->is_object()) {
        auto it = json->find(std::string(key));
        if (it != json->end())
            return &*it;
    }
    return orlu::Error{invalid_args(key, command(), missing_key(command(), key))};
}

void Invoke::run_async(std::function<void(Invoke)> work) {
    auto state = m_state;
    m_state.reset();
    auto submitted = state->app.inner()->pool.submit(
        [state, work = std::move(work)]() mutable { work(Invoke(state)); });
    if (!submitted)
        state->answer(false, nlohmann::json(submitted.error().text).dump());
}

namespace detail {

void InvokeState::answer(bool ok, std::string value) noexcept {
    if (answered.exchange(true))
        return;
    try {
        auto target = window;
        const auto call = id;
        const auto made_in = document;
        (void)app.run_on_main_thread([target, call, made_in, ok, value = std::move(value)] {
            auto window_state = target.lock();
            // A page that loaded since the call has calls of its own under the same numbers.
            if (window_state && window_state->alive && window_state->native &&
                window_state->document.load() == made_in)
                window_state->native->deliver_ipc_answer(call, ok, value);
        });
    } catch (...) {
    }
}

void WindowState::ipc_message(std::string_view message, std::string_view page_url) noexcept {
    auto owner = app.lock();
    if (!owner || !alive)
        return;
    try {
        bool too_deep = false;
        auto parsed = parse_call(message, too_deep);
        if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id") ||
            !parsed["id"].is_number_unsigned()) {
            ORLU_WARN(TARGET, "dropped an IPC message that is not a call");
            return;
        }
        auto state = std::make_shared<InvokeState>(owner->handle());
        state->id = parsed["id"].get<std::uint64_t>();
        state->page_url = std::string(page_url);
        state->window_label = label;
        state->window = weak_from_this();
        state->document = document.load();
        if (!parsed.contains("cmd") || !parsed["cmd"].is_string()) {
            state->command = "";
            Invoke(state).reject("an IPC call names no command");
            return;
        }
        state->command = parsed["cmd"].get<std::string>();
        Invoke invoke(state);
        // The command and the page's grant are checked before anything reads the arguments.
        if (auto admitted = owner->acl.check(state->command, label, label, page_url); !admitted) {
            invoke.reject(admitted.error().text);
            return;
        }
        if (too_deep) {
            invoke.reject(fmt::format("the IPC call's message is nested deeper than {} levels",
                                      IPC_NESTING_LIMIT));
            return;
        }
        if (parsed.contains("bytes")) {
            auto bytes = parsed["bytes"].is_string()
                             ? decode_base64(parsed["bytes"].get_ref<const std::string&>())
                             : std::nullopt;
            if (!bytes) {
                invoke.reject("the IPC call's bytes payload does not decode");
                return;
            }
            state->body.value = std::move(*bytes);
        } else if (parsed.contains("args")) {
            state->body.value = std::move(parsed["args"]);
        }
        if (state->command == ZOOM_COMMAND) {
            auto factor = invoke.arg<double>("value");
            if (!factor) {
                invoke.reject(factor.error().text);
                return;
            }
            auto zoomed = native ? native->set_zoom(factor.value())
                                 : orlu::Result<void>(orlu::make_error("the web view is gone"));
            if (zoomed)
                invoke.resolve(nullptr);
            else
                invoke.reject(zoomed.error().text);
            return;
        }
        for (auto& service : owner->services)
            if (service.commands && service.commands(invoke))
                return;
        if (owner->invoke_handler && owner->invoke_handler(invoke))
            return;
        invoke.reject(fmt::format("command {} not found", state->command));
    } catch (const std::exception& error) {
        ORLU_ERROR(TARGET, "an IPC call failed: {}", error.what());
    } catch (...) {
        ORLU_ERROR(TARGET, "an IPC call failed");
    }
}

} // namespace detail
} // namespace framework
