#pragma once
// The few Windows helpers this backend needs: the text of a failed call, UTF-16 conversion,
// thread names and handle owners.

#include <windows.h>

#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>

namespace framework::win32::toolbox {

inline std::string narrow(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    return out;
}

inline std::wstring wide(std::string_view text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size);
    return out;
}

inline std::string failure(std::string_view function, std::uint32_t code) {
    const std::uint32_t hresult =
        static_cast<std::int32_t>(code) <= 0 ? code : ((code & 0xFFFFu) | 0x80070000u);
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message = length > 0 && buffer ? narrow(std::wstring_view(buffer, length)) : "";
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty())
        return fmt::format("{} failed: 0x{:08X}", function, hresult);
    return fmt::format("{} failed: {} (0x{:08X})", function, message, hresult);
}

inline std::string last_failure(std::string_view function) {
    return failure(function, GetLastError());
}

inline void set_thread_name(std::string_view name) noexcept {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set)
        set(GetCurrentThread(), wide(name).c_str());
}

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
    explicit operator bool() const noexcept { return m_value != Traits::invalid(); }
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
struct HwndTraits {
    using Value = HWND;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { DestroyWindow(value); }
};
struct IconTraits {
    using Value = HICON;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { DestroyIcon(value); }
};
template <typename Object>
struct GdiObjectTraits {
    using Value = Object;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { DeleteObject(value); }
};
using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueHwnd = UniqueResource<HwndTraits>;
using UniqueIcon = UniqueResource<IconTraits>;
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueResource<GdiObjectTraits<HBRUSH>>;

} // namespace framework::win32::toolbox
