/*
 * Carries success or failure as a return value. A function returns a plain value or an Error, both
 * of which convert implicitly, and the caller tests the result before reading one side. Reading
 * the wrong side is a programming mistake that the assertions catch where they are compiled in.
 * ORLU_TRY chains such calls: on failure it moves the Error into the enclosing function's own
 * result, otherwise it yields the value.
 */
#pragma once
// Result<T>: a value, or the failure text that the caller logs or passes on.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orlu {

// A failure, carried as the text the behaviour shows (a log line, an outcome's reason, ...).
struct [[nodiscard]] Error {
    std::string text;
};

inline Error make_error(std::string text) {
    return Error{std::move(text)};
}

template <typename T>
class [[nodiscard]] Result {
public:
    // The alternative is chosen by position, not by type, so has_value can take index 0 to mean
    // success. T cannot be Error itself, because both constructors would then have the same
    // signature.
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_value(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool has_value() const noexcept { return m_value.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(m_value);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_value);
    }
    // The reference points into the expiring Result, so the value has to be used or moved out
    // before the full expression ends.
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_value));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    Error& error() & {
        assert(!has_value());
        return std::get<1>(m_value);
    }
    const Error& error() const& {
        assert(!has_value());
        return std::get<1>(m_value);
    }
    Error&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_value));
    }

private:
    std::variant<T, Error> m_value;
};

// With no value to store, success is a flag, and a default-constructed result is a success.
// m_error is then empty and must not be read.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    [[nodiscard]] bool has_value() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const { assert(has_value()); }

    Error& error() & {
        assert(m_failed);
        return m_error;
    }
    const Error& error() const& {
        assert(m_failed);
        return m_error;
    }
    Error&& error() && {
        assert(m_failed);
        return std::move(m_error);
    }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace orlu

// Evaluates a Result; returns its error from the enclosing function, or yields its value.
#define ORLU_TRY(...)                                                                              \
    __extension__({                                                                                \
        auto&& orlu_try_result_ = (__VA_ARGS__);                                                   \
        if (!orlu_try_result_.has_value())                                                         \
            return std::move(orlu_try_result_).error();                                            \
        std::move(orlu_try_result_).value();                                                       \
    })
