#include "orlu/base/win32/thread_name.hpp"

#include "orlu/base/win32/wide.hpp"

#include <windows.h>

namespace orlu::base::win32 {

void set_thread_name(std::string_view name) noexcept {
    // SetThreadDescription exists from Windows 10 1607 on; it is looked up so that older systems
    // still run.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (kernel == nullptr)
            return SetDescription{};
        return reinterpret_cast<SetDescription>(
            reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    }();
    if (set_description == nullptr)
        return;
    try {
        const std::wstring text = wide(name);
        set_description(GetCurrentThread(), text.c_str());
    } catch (...) {
        // Out of memory: the thread keeps no name.
    }
}

} // namespace orlu::base::win32
