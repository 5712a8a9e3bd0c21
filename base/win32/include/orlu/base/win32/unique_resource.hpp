#pragma once
// One owner for every kind of Windows handle: the traits give the invalid value and the close
// function. Move-only; moving in a new value closes the old one first. Windows only.

#include <windows.h>

#include <utility>

namespace orlu::base::win32 {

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

// Kernel handles that are null when absent (threads, processes, events, semaphores).
struct HandleTraits {
    using Value = HANDLE;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { CloseHandle(value); }
};

// Kernel handles that are INVALID_HANDLE_VALUE when absent (CreateFileW, the Toolhelp snapshot).
struct FileHandleTraits {
    using Value = HANDLE;
    static Value invalid() noexcept { return INVALID_HANDLE_VALUE; }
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

struct HhookTraits {
    using Value = HHOOK;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { UnhookWindowsHookEx(value); }
};

struct WinEventHookTraits {
    using Value = HWINEVENTHOOK;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { UnhookWinEvent(value); }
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

// Bitmaps, brushes, fonts and the other GDI objects that DeleteObject releases.
template <typename Object>
struct GdiObjectTraits {
    using Value = Object;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { DeleteObject(value); }
};

// A memory device context (CreateCompatibleDC); one from GetDC is released, not deleted.
struct MemoryDcTraits {
    using Value = HDC;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { DeleteDC(value); }
};

using UniqueHandle = UniqueResource<HandleTraits>;
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
using UniqueDesktop = UniqueResource<DesktopTraits>;
using UniqueLocalMemory = UniqueResource<LocalMemoryTraits>;
using UniqueHhook = UniqueResource<HhookTraits>;
using UniqueWinEventHook = UniqueResource<WinEventHookTraits>;
using UniqueHwnd = UniqueResource<HwndTraits>;
using UniqueIcon = UniqueResource<IconTraits>;
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueResource<GdiObjectTraits<HBRUSH>>;
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

} // namespace orlu::base::win32
