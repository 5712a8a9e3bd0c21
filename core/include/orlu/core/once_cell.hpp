#pragma once
// A value that is set at most once and read from any thread: the first set wins, later ones are
// ignored, and a reader sees nothing until it is set.

#include <mutex>
#include <optional>

namespace orlu {

template <class T>
class OnceCell {
public:
    // False when the cell already held a value (which stays).
    bool set(T value) noexcept {
        std::lock_guard guard(m_lock);
        if (m_value)
            return false;
        m_value.emplace(std::move(value));
        return true;
    }

    [[nodiscard]] std::optional<T> get() const noexcept {
        std::lock_guard guard(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    std::optional<T> m_value;
};

} // namespace orlu
