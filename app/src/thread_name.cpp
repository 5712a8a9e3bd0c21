#include "thread_name.hpp"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace orlu::app {

void set_current_thread_name(std::string_view name) noexcept {
#ifdef _WIN32
    // SetThreadDescription exists from Windows 10 1607 on; look it up so older systems still run.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr)
        return;
    std::wstring wide(name.begin(), name.end());
    set_description(GetCurrentThread(), wide.c_str());
#else
    // Linux keeps at most 15 characters; our names fit.
    std::string text(name.substr(0, 15));
    pthread_setname_np(pthread_self(), text.c_str());
#endif
}

} // namespace orlu::app
