// Console control events: the handler releases a counting semaphore (at most 255 pending; more are
// dropped) and answers TRUE, so the event counts as handled; the termination thread waits on it.

#include "file_io.hpp"
#include "termination.hpp"

#include <windows.h>

namespace orlu::app::detail {
namespace {

HANDLE semaphore = nullptr;

BOOL WINAPI on_console_event(DWORD) {
    ReleaseSemaphore(semaphore, 1, nullptr); // a full semaphore drops the event
    return TRUE;
}

} // namespace

Result<std::function<bool()>> register_termination_handler() {
    semaphore = CreateSemaphoreA(nullptr, 0, 255, nullptr);
    if (semaphore == nullptr)
        return make_error(file_io::os_error_text(GetLastError()));
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
        auto error = file_io::os_error_text(GetLastError());
        CloseHandle(semaphore);
        semaphore = nullptr;
        return make_error(std::move(error));
    }
    HANDLE waited = semaphore;
    return std::function<bool()>(
        [waited] { return WaitForSingleObject(waited, INFINITE) == WAIT_OBJECT_0; });
}

} // namespace orlu::app::detail
