/*
 * Shows each message dialog as a task dialog on a thread of its own, so the caller continues at
 * once and the answer arrives later through a callback on that thread. Dialogs::show starts the
 * thread, Open::run blocks there until the dialog ends, and Open::callback publishes the window
 * handle while the dialog exists. Dialogs::close_all asks the dialogs to close and waits for their
 * threads. Each dialog has a lock for its handle and closing flag, and another lock guards the
 * process-wide window list. The list of dialogs in Dialogs has no lock, so show and close_all
 * belong on one thread.
 */
#include "dialog.hpp"

#include "framework/win32.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/thread_name.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/base/win32/wide.hpp"

#include <algorithm>
#include <commctrl.h>
#include <thread>

namespace framework::win32 {

namespace os = orlu::base::win32;
namespace {

constexpr std::string_view TARGET = "framework::win32";

// Every dialog window open now, in the order they appeared. Written by the dialog threads, read
// by any thread.
std::mutex open_windows_lock;
std::vector<HWND> open_windows;

// Without an owner, or when it has gone, the dialog is centred in the work area of its nearest
// monitor, which leaves out the taskbar.
void centre_on_owner(HWND dialog, HWND owner) noexcept {
    RECT area{};
    if (owner && IsWindow(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
        area = monitor.rcWork;
    }
    RECT rect{};
    GetWindowRect(dialog, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // For an owner from 100 to 900 and a dialog 300 wide, the left edge is 100 + (800 - 300) / 2 =
    // 350.
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Shared by the list and the dialog's thread, so it stays alive until both let go, even if the
// thread is detached.
struct Dialogs::Open {
    MessageDialogOptions options;
    std::function<void(bool)> closed;
    HWND owner = nullptr;
    os::UniqueHandle finished;
    std::thread thread;

    std::mutex lock;
    HWND window = nullptr; // while it is shown
    bool closing = false;  // closed by the program: the answer is no

    // Simulates a click on a button the dialog really has: Cancel if present, otherwise OK. When
    // the window does not exist yet, the flag alone is left for the callback to find.
    void close() noexcept {
        std::lock_guard guard(lock);
        closing = true;
        if (window)
            PostMessageW(window, TDM_CLICK_BUTTON, options.cancel_label ? IDCANCEL : IDOK, 0);
    }

    static HRESULT CALLBACK callback(HWND window, UINT notification, WPARAM, LPARAM,
                                     LONG_PTR data) noexcept {
        auto* open = reinterpret_cast<Open*>(data);
        if (notification == TDN_CREATED) {
            centre_on_owner(window, open->owner);
            {
                std::lock_guard guard(open_windows_lock);
                open_windows.push_back(window);
            }
            // close() takes the same lock, so a request cannot fall between the two: either it
            // came first and closing is seen here, or it comes later and finds the window.
            std::lock_guard guard(open->lock);
            open->window = window;
            if (open->closing)
                PostMessageW(window, TDM_CLICK_BUTTON, open->options.cancel_label ? IDCANCEL : IDOK,
                             0);
        } else if (notification == TDN_DESTROYED) {
            {
                std::lock_guard guard(open_windows_lock);
                std::erase(open_windows, window);
            }
            std::lock_guard guard(open->lock);
            // Keeps close() from posting to a handle that is no longer valid.
            open->window = nullptr;
        }
        // For a button click, S_OK lets the dialog close.
        return S_OK;
    }

    void run() noexcept {
        os::set_thread_name("framework-dialog");
        // The config holds bare pointers into these strings, so they must outlive
        // TaskDialogIndirect.
        const std::wstring title = os::wide(options.title);
        const std::wstring message = os::wide(options.message);
        const std::wstring ok_label = os::wide(options.ok_label);
        const std::wstring cancel_label = os::wide(options.cancel_label.value_or(""));
        TASKDIALOG_BUTTON buttons[2] = {{IDOK, ok_label.c_str()}, {IDCANCEL, cancel_label.c_str()}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof(config);
        config.hwndParent = owner;
        // Closing the dialog (its close button, Alt+F4) answers Cancel.
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.pszWindowTitle = title.c_str();
        config.pszContent = message.c_str();
        switch (options.kind) {
        case MessageKind::Info:
            config.pszMainIcon = TD_INFORMATION_ICON;
            break;
        case MessageKind::Warning:
            config.pszMainIcon = TD_WARNING_ICON;
            break;
        case MessageKind::Error:
            config.pszMainIcon = TD_ERROR_ICON;
            break;
        }
        // The array always has two entries; the count hides Cancel when there is no label for it.
        config.cButtons = options.cancel_label ? 2 : 1;
        config.pButtons = buttons;
        // Enter must not confirm a question by accident.
        config.nDefaultButton = options.cancel_label ? IDCANCEL : IDOK;
        config.pfCallback = callback;
        config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
        int pressed = 0;
        const HRESULT shown = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
        if (FAILED(shown))
            ORLU_ERROR(TARGET, "{}", os::hresult_failure("TaskDialogIndirect", shown));
        bool closed_by_program = false;
        {
            std::lock_guard guard(lock);
            closed_by_program = closing;
        }
        // In a dialog with only OK, pressing it gives true, while Escape reports IDCANCEL and
        // gives false. A close by the program also reports IDOK there, so the flag is needed to
        // turn that into false.
        const bool ok = SUCCEEDED(shown) && pressed == IDOK && !closed_by_program;
        if (closed) {
            // An exception leaving this noexcept function would end the process.
            try {
                closed(ok);
            } catch (...) {
                ORLU_ERROR(TARGET, "the dialog's answer failed");
            }
        }
        // Set last, so whoever sees the event knows that the answer callback has returned.
        SetEvent(finished.get());
    }
};

orlu::Result<void> Dialogs::show(const MessageDialogOptions& options,
                                 std::function<void(bool ok)> closed) {
    HWND owner = nullptr;
    if (options.parent) {
        if (options.parent->kind != NativeHandle::Kind::Win32)
            return orlu::make_error("the dialog's parent is not a Win32 window");
        owner = reinterpret_cast<HWND>(options.parent->value);
        DWORD process = 0;
        // GetWindowThreadProcessId returns the thread's id, so the comma expression discards it
        // and compares the process id it wrote.
        if (!IsWindow(owner) ||
            (GetWindowThreadProcessId(owner, &process), process) != GetCurrentProcessId())
            return orlu::make_error("the dialog's parent is not a window of this application");
    }
    // Finished dialogs leave the list as the next one opens.
    std::erase_if(m_open, [](const std::shared_ptr<Open>& open) {
        if (WaitForSingleObject(open->finished.get(), 0) != WAIT_OBJECT_0)
            return false;
        // Only the thread's exit remains after the event, so this join is short.
        if (open->thread.joinable())
            open->thread.join();
        return true;
    });
    auto open = std::make_shared<Open>();
    open->options = options;
    open->closed = std::move(closed);
    open->owner = owner;
    // Manual reset, because the event is read more than once: close_all waits on it and then tests
    // it again, and an auto-reset event would already be cleared.
    open->finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!open->finished)
        return orlu::make_error(os::last_failure("CreateEventW"));
    try {
        open->thread = std::thread([open] { open->run(); });
    } catch (const std::exception& error) {
        // The dialog has not entered the list, and its callback is never called; the caller learns
        // of the failure only from this error.
        return orlu::make_error(
            fmt::format("could not start the dialog's thread: {}", error.what()));
    }
    m_open.push_back(std::move(open));
    return {};
}

void Dialogs::close_all() noexcept {
    // All are asked before any is waited for, so they close side by side and share one deadline.
    for (auto& open : m_open)
        open->close();
    // Ending a dialog re-enables its owner, which sends messages to this thread: handle them
    // while waiting, but run nothing that was posted.
    const auto deadline = GetTickCount64() + 10000;
    for (auto& open : m_open) {
        HANDLE finished = open->finished.get();
        for (;;) {
            const auto now = GetTickCount64();
            // Each pass waits only for what is left: after 3000 ms it is 7000, and past the
            // deadline it is 0, which merely polls.
            const DWORD wait = MsgWaitForMultipleObjects(
                1, &finished, FALSE, now < deadline ? static_cast<DWORD>(deadline - now) : 0,
                QS_SENDMESSAGE);
            if (wait == WAIT_OBJECT_0 + 1) {
                MSG message{};
                // The peek itself delivers the pending sent messages, so its result is not needed.
                PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
                continue;
            }
            break;
        }
        // The loop above also ends on a timeout or a failed wait, so the event decides whether
        // joining can block.
        if (WaitForSingleObject(finished, 0) == WAIT_OBJECT_0) {
            open->thread.join();
        } else {
            ORLU_ERROR(TARGET, "a dialog did not close within 10 seconds");
            // Destroying a std::thread that is still joinable would terminate the process when the
            // list is cleared.
            open->thread.detach();
        }
    }
    m_open.clear();
}

// Returns a copy, so callers hold no lock, but a dialog may close while they go through it.
std::vector<HWND> open_dialog_windows() {
    std::lock_guard guard(open_windows_lock);
    return open_windows;
}

} // namespace framework::win32
