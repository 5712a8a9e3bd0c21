// Console control events: the handler releases a counting semaphore (at most 255 pending; more are
// dropped) and answers TRUE, so the event counts as handled; the termination thread waits on it.

#include "file_io.hpp"
#include "orlu/base/win32/unique_resource.hpp"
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
    base::win32::UniqueHandle owner(CreateSemaphoreA(nullptr, 0, 255, nullptr));
    if (!owner)
        return make_error(file_io::os_error_text(GetLastError()));
    // Published before the handler is registered: an event may arrive at once.
    semaphore = owner.get();
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
        auto error = file_io::os_error_text(GetLastError());
        semaphore = nullptr;
        return make_error(std::move(error));
    }
    // The handler and the termination thread use it for the rest of the process's life.
    static_cast<void>(owner.release());
    HANDLE waited = semaphore;
    return std::function<bool()>(
        [waited] { return WaitForSingleObject(waited, INFINITE) == WAIT_OBJECT_0; });
}

} // namespace orlu::app::detail
