// The keyboard hook's thread: it installs a low-level keyboard hook, reports to the main thread,
// and serves the hook from its message loop until it is told to quit.
#include "orlu/lockdown_windows/keyboard.hpp"

#include "machine.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/thread_name.hpp"
#include "orlu/base/win32/unique_resource.hpp"

#include <windows.h>

#include <condition_variable>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace orlu::lockdown_windows::win32 {
namespace {

using base::win32::call_failed;
using base::win32::last_error;
using base::win32::UniqueHandle;

constexpr std::string_view KEYBOARD_TARGET = "orlu_lockdown_windows::win32::keyboard";

// A one-shot channel: one thread id or failure text, or closed without a value.
struct Channel {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::variant<DWORD, std::string>> value;
    bool closed = false;
};

class Sender {
public:
    explicit Sender(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
        std::lock_guard guard(m_channel->lock);
        m_channel->closed = true;
        m_channel->changed.notify_all();
    }
    void send(std::variant<DWORD, std::string> value) {
        std::lock_guard guard(m_channel->lock);
        if (!m_channel->value)
            m_channel->value = std::move(value);
        m_channel->changed.notify_all();
    }

private:
    std::shared_ptr<Channel> m_channel;
};

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM wparam, LPARAM lparam) noexcept {
    if (code != HC_ACTION)
        return CallNextHookEx(nullptr, code, wparam, lparam);
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    const KeyEvent event{info->vkCode, info->flags, GetAsyncKeyState(VK_CONTROL) < 0};
    if (keyboard_hook_event(keyboard_stats, event))
        return 1;
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void keyboard_hook_thread(Sender& reply) {
    base::win32::set_thread_name("orlu-keyboard-hook");
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL))
        ORLU_WARN(KEYBOARD_TARGET, "the keyboard hook's thread runs at normal priority: {}",
                  last_error());
    const HMODULE module = GetModuleHandleW(nullptr);
    if (module == nullptr) {
        reply.send(call_failed("GetModuleHandleW", last_error()));
        return;
    }
    const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, module, 0);
    if (hook == nullptr || hook == reinterpret_cast<HHOOK>(INVALID_HANDLE_VALUE)) {
        reply.send(call_failed("SetWindowsHookExW", last_error()));
        return;
    }
    // The thread's message queue exists before its id is handed out, so the stop message can
    // always be posted to it.
    MSG message{};
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    reply.send(GetCurrentThreadId());
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (!UnhookWindowsHookEx(hook))
        ORLU_WARN(KEYBOARD_TARGET, "could not remove the keyboard hook: {}", last_error());
}

DWORD WINAPI thread_main(void* parameter) noexcept {
    std::unique_ptr<Sender> reply(static_cast<Sender*>(parameter));
    try {
        keyboard_hook_thread(*reply);
    } catch (...) {
        // The channel closes without a value; apply reports that the thread ended early.
    }
    return 0;
}

// Waits for a thread to end; how it ended is not looked at.
void join(UniqueHandle& thread) {
    if (thread)
        WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
}

class Win32KeyboardHook;
void stop_keyboard_hook(Win32KeyboardHook& hook);

class Win32KeyboardHook final : public KeyboardHook {
public:
    Win32KeyboardHook(UniqueHandle thread, DWORD thread_id)
        : m_thread(std::move(thread)), m_thread_id(thread_id) {}
    ~Win32KeyboardHook() override { stop_keyboard_hook(*this); }

private:
    friend void stop_keyboard_hook(Win32KeyboardHook& hook);

    UniqueHandle m_thread;
    DWORD m_thread_id;
};

// Stops the thread and waits for it to unhook; when the stop can't be posted, the thread is left
// running and releasing the hook only closes its handle.
void stop_keyboard_hook(Win32KeyboardHook& hook) {
    if (!PostThreadMessageW(hook.m_thread_id, WM_QUIT, 0, 0)) {
        ORLU_WARN(KEYBOARD_TARGET, "could not stop the keyboard hook's thread: {}", last_error());
        return;
    }
    UniqueHandle thread = std::move(hook.m_thread);
    join(thread);
}

} // namespace

KeyboardStats& Win32Keyboard::keyboard_stats() {
    return lockdown_windows::keyboard_stats;
}

Result<std::unique_ptr<KeyboardHook>> Win32Keyboard::start_keyboard_hook() {
    auto channel = std::make_shared<Channel>();
    auto sender = std::make_unique<Sender>(channel);
    UniqueHandle thread(CreateThread(nullptr, 0, thread_main, sender.get(), 0, nullptr));
    if (!thread) {
        return Error{fmt::format("the keyboard hook's thread didn't start: {}", last_error())};
    }
    static_cast<void>(sender.release()); // The thread owns it now.

    std::unique_lock guard(channel->lock);
    channel->changed.wait(guard, [&] { return channel->value.has_value() || channel->closed; });
    if (!channel->value) {
        guard.unlock();
        thread.reset(); // Released without waiting.
        return Error{"the keyboard hook's thread ended before installing it"};
    }
    auto value = std::move(*channel->value);
    guard.unlock();
    if (auto* failure = std::get_if<std::string>(&value)) {
        join(thread);
        return Error{std::move(*failure)};
    }
    return std::unique_ptr<KeyboardHook>(
        std::make_unique<Win32KeyboardHook>(std::move(thread), std::get<DWORD>(value)));
}

} // namespace orlu::lockdown_windows::win32
