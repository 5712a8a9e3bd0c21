#pragma once
// Result<T>: a value, or the failure text that the caller logs, answers or passes on. Every layer
// speaks this one; a narrower error (an engine call's code and message) passes on as an Error.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orlu {

// A failure, carried as the text the behaviour shows.
struct [[nodiscard]] Error {
    std::string text;
};

inline Error make_error(std::string text) {
    return Error{std::move(text)};
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_value(std::in_place_index<1>, std::move(error)) {}
    // Lets a narrower error (an engine call's code and message) pass on as a plain failure.
    template <typename F>
    requires(!std::is_same_v<F, E> && std::is_convertible_v<F, E> && !std::is_convertible_v<F, T>)
        Result(F error)
        : m_value(std::in_place_index<1>, E(std::move(error))) {}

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
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_value));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & {
        assert(!has_value());
        return std::get<1>(m_value);
    }
    const E& error() const& {
        assert(!has_value());
        return std::get<1>(m_value);
    }
    E&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_value));
    }

private:
    std::variant<T, E> m_value;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)), m_failed(true) {}
    template <typename F>
    requires(!std::is_same_v<F, E> && std::is_convertible_v<F, E>) Result(F error)
        : m_error(E(std::move(error))), m_failed(true) {}

    [[nodiscard]] bool has_value() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & {
        assert(m_failed);
        return m_error;
    }
    const E& error() const& {
        assert(m_failed);
        return m_error;
    }
    E&& error() && {
        assert(m_failed);
        return std::move(m_error);
    }

private:
    E m_error{};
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
