#pragma once
// A page's call of a command (the command, its JSON or raw-byte arguments, the page's address and
// window) and the helpers that read its arguments with the refusal texts pages are answered with.

#include "orlu/base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace framework {

class App;
class WebviewWindow;

// How deeply a page's call may nest arrays and objects, the message itself being the first level.
// Real calls use three or four; the bound keeps a hostile page's message from exhausting the stack
// of whatever reads its arguments.
inline constexpr std::size_t IPC_NESTING_LIMIT = 128;

struct InvokeBody {
    std::variant<nlohmann::json, std::vector<std::uint8_t>> value = nlohmann::json::object();

    [[nodiscard]] bool is_bytes() const noexcept { return value.index() == 1; }
    [[nodiscard]] const nlohmann::json* json() const noexcept { return std::get_if<0>(&value); }
    [[nodiscard]] const std::vector<std::uint8_t>* bytes() const noexcept {
        return std::get_if<1>(&value);
    }
};

// How a value read from JSON is described in a refusal: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_value(const nlohmann::json& value);

// Reason templates.
std::string invalid_type(const nlohmann::json& value, std::string_view expected);
std::string invalid_value(const nlohmann::json& value, std::string_view expected);
// "unknown variant `x`, expected one of `a`, `b`" (one variant: "expected `a`").
std::string unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this
// command"
std::string state_not_managed_for_field(std::string_view field, std::string_view command);

// Why an argument's value was refused ("invalid type: ..."); the framework wraps it into the
// invalid-args text.
struct ArgError {
    std::string reason;
};

// Reads a command argument from its JSON value; specialise for your own types.
template <typename T>
struct FromArg;

template <>
struct FromArg<nlohmann::json> {
    static orlu::Result<nlohmann::json, ArgError> read(const nlohmann::json& value) {
        return value;
    }
};
template <>
struct FromArg<std::string> {
    static orlu::Result<std::string, ArgError> read(const nlohmann::json& value);
};
template <>
struct FromArg<bool> {
    static orlu::Result<bool, ArgError> read(const nlohmann::json& value);
};
template <>
struct FromArg<double> {
    static orlu::Result<double, ArgError> read(const nlohmann::json& value);
};
template <>
struct FromArg<std::int64_t> {
    static orlu::Result<std::int64_t, ArgError> read(const nlohmann::json& value);
};
template <>
struct FromArg<std::uint32_t> {
    static orlu::Result<std::uint32_t, ArgError> read(const nlohmann::json& value);
};

namespace detail {
struct InvokeState;
}

// One admitted call. Move-only; answered once with resolve or reject, from any thread. A call
// released without an answer is rejected.
class Invoke {
public:
    explicit Invoke(std::shared_ptr<detail::InvokeState> state);
    Invoke(Invoke&&) noexcept;
    Invoke& operator=(Invoke&&) noexcept;
    Invoke(const Invoke&) = delete;
    Invoke& operator=(const Invoke&) = delete;
    ~Invoke();

    [[nodiscard]] const std::string& command() const;
    [[nodiscard]] const InvokeBody& body() const;
    [[nodiscard]] const std::string& page_url() const;
    [[nodiscard]] const std::string& window_label() const;
    [[nodiscard]] const App& app() const;
    [[nodiscard]] std::optional<WebviewWindow> window() const;

    void resolve(nlohmann::json value);
    void reject(std::string text);
    [[nodiscard]] bool answered() const;

    // The argument under `key`, or the invalid-args text to reject with.
    template <typename T>
    [[nodiscard]] orlu::Result<T> arg(std::string_view key) const {
        auto raw = arg_value(key);
        if (!raw)
            return std::move(raw).error();
        auto read = FromArg<T>::read(*raw.value());
        if (!read)
            return orlu::Error{invalid_args(key, command(), read.error().reason)};
        return std::move(read).value();
    }

    // Managed state as a command argument, or the state-not-managed text to reject with.
    template <typename T>
    [[nodiscard]] orlu::Result<T*> state(std::string_view field) const;

    // Moves the call to the framework's worker pool; `work` answers it there.
    void run_async(std::function<void(Invoke)> work);

private:
    [[nodiscard]] orlu::Result<const nlohmann::json*> arg_value(std::string_view key) const;

    std::shared_ptr<detail::InvokeState> m_state;
};

using InvokeHandler = std::function<bool(Invoke& invoke)>;

} // namespace framework
