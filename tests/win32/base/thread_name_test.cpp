/*
 * Names a worker thread and reads the name back from the system, so the check covers the
 * conversion to UTF-16 as well as the call. Both steps run on the worker, as each acts on the
 * calling thread.
 */
#include "orlu/base/win32/thread_name.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/base/win32/wide.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace orlu::base::win32 {
namespace {

// The calling thread's description, read back the way a debugger reads it.
std::optional<std::string> current_thread_name() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, as older systems lack the function; the test is then skipped.
    const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get == nullptr)
        return std::nullopt;
    wchar_t* description = nullptr;
    if (FAILED(get(GetCurrentThread(), &description)))
        return std::nullopt;
    // The system allocates the text, and the caller must free it with LocalFree.
    const UniqueLocalMemory owner(description);
    return narrow(description);
}

TEST(SetThreadName, NamesTheCallingThreadInUtf16) {
    std::optional<std::string> seen;
    std::thread worker([&] {
        set_thread_name("orlu-t\xC3\xA9st");
        seen = current_thread_name();
    });
    worker.join();
    if (!seen)
        GTEST_SKIP() << "this system has no thread descriptions";
    EXPECT_EQ(*seen, "orlu-t\xC3\xA9st");
}

} // namespace
} // namespace orlu::base::win32
