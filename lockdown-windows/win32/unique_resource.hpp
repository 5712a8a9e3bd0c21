#pragma once
// One owner for every kind of Windows handle: the traits give the invalid value and the close
// function. Move-only; moving in a new value closes the old one first.

#include <windows.h>

#include <utility>

namespace orlu::lockdown_windows::win32 {

template <typename Traits>
class UniqueResource {
public:
    using Value = typename Traits::Value;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Value value) noexcept : m_value(value) {}
    UniqueResource(UniqueResource&& other) noexcept : m_value(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { reset(); }

    [[nodiscard]] Value get() const noexcept { return m_value; }
    [[nodiscard]] bool valid() const noexcept { return m_value != Traits::invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    Value release() noexcept { return std::exchange(m_value, Traits::invalid()); }
    void reset(Value value = Traits::invalid()) noexcept {
        const Value old = std::exchange(m_value, value);
        if (old != Traits::invalid())
            Traits::close(old);
    }

private:
    Value m_value = Traits::invalid();
};

struct HandleTraits {
    using Value = HANDLE;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { CloseHandle(value); }
};

struct DesktopTraits {
    using Value = HDESK;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { CloseDesktop(value); }
};

struct LocalMemoryTraits {
    using Value = HLOCAL;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { LocalFree(value); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueDesktop = UniqueResource<DesktopTraits>;
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;

} // namespace orlu::lockdown_windows::win32
