#pragma once
// What every call of the machine answers when it fails, and the types the calls share.

#include "orlu/base/result.hpp"
#include "orlu/base/win32/error_text.hpp"

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orlu::lockdown_windows {

// A window handle's value; 0 is no window.
using WindowId = std::uintptr_t;

// A rectangle in virtual-screen coordinates, as Windows gives it.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
};

// A failed Windows call: the function's name and the system error (the system's message and the
// code, as base::win32::error_text shows it). Failure texts show it whole ("SetWindowPos failed:
// ..."); the warnings whose text ends with the system error show that alone.
struct CallError {
    std::string function;
    std::string system_error;

    [[nodiscard]] std::string text() const {
        return base::win32::call_failed(function, system_error);
    }
    bool operator==(const CallError&) const = default;
};

// The value of a call, or the call's error.
template <typename T>
class [[nodiscard]] CallResult {
public:
    CallResult(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    CallResult(CallError error) : m_value(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const noexcept { return m_value.index() == 0; }
    T& value() & {
        assert(*this);
        return std::get<0>(m_value);
    }
    const T& value() const& {
        assert(*this);
        return std::get<0>(m_value);
    }
    T&& value() && {
        assert(*this);
        return std::get<0>(std::move(m_value));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    [[nodiscard]] const CallError& error() const& {
        assert(!*this);
        return std::get<1>(m_value);
    }
    // The value, or the error's whole text.
    Result<T> whole() && {
        if (*this)
            return std::get<0>(std::move(m_value));
        return Error{error().text()};
    }

private:
    std::variant<T, CallError> m_value;
};

template <>
class [[nodiscard]] CallResult<void> {
public:
    CallResult() = default;
    CallResult(CallError error) : m_error(std::move(error)) {}

    explicit operator bool() const noexcept { return !m_error.has_value(); }
    [[nodiscard]] const CallError& error() const& {
        assert(!*this);
        return *m_error;
    }
    Result<void> whole() && {
        if (*this)
            return {};
        return Error{m_error->text()};
    }

private:
    std::optional<CallError> m_error;
};

// This process and the calling thread, which several concerns tell apart from the others.
class OwnProcess {
public:
    virtual ~OwnProcess() = default;
    virtual std::uint32_t current_process_id() = 0;
    virtual std::uint32_t current_thread_id() = 0;
};

} // namespace orlu::lockdown_windows
