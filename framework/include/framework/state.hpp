#pragma once
// Managed state: one value per type, looked up by type from any thread. The first value stored for
// a type is kept; values live as long as the application.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace framework {

std::string demangle(const std::type_info& type);

// The name a type is reported by: its STATE_NAME when it declares one, else its C++ name.
template <typename T>
std::string type_name() {
    if constexpr (requires { std::string_view(T::STATE_NAME); })
        return std::string(std::string_view(T::STATE_NAME));
    else
        return demangle(typeid(T));
}

class StateStore {
public:
    // Stores the value unless one is stored for the type already; true when it was stored.
    template <typename T>
    bool manage(T value) {
        std::lock_guard guard(m_lock);
        auto [it, inserted] = m_values.try_emplace(std::type_index(typeid(T)));
        if (inserted)
            it->second = std::make_shared<T>(std::move(value));
        return inserted;
    }

    template <typename T>
    [[nodiscard]] T* find() const {
        std::lock_guard guard(m_lock);
        auto it = m_values.find(std::type_index(typeid(T)));
        return it == m_values.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <typename T>
    [[nodiscard]] bool contains() const {
        return find<T>() != nullptr;
    }

    void clear() {
        std::unordered_map<std::type_index, std::shared_ptr<void>> values;
        {
            std::lock_guard guard(m_lock);
            values.swap(m_values);
        }
    }

private:
    mutable std::mutex m_lock;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

// "state() called before manage() for {}": the statement a lookup of an unmanaged type ends the
// program with.
[[noreturn]] void state_not_managed(const std::string& type);

} // namespace framework
