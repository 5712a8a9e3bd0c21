// The loop, the hidden windows it needs, and everything of the backend that is not one window's.

#include "dialog.hpp"
#include "dpi.hpp"
#include "framework/win32.hpp"
#include "hot_keys.hpp"
#include "orlu/base/log.hpp"
#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "window.hpp"

#include <atomic>
#include <knownfolders.h>
#include <shlobj.h>

namespace framework::win32 {

namespace os = orlu::base::win32;
namespace {

constexpr std::string_view TARGET = "framework::win32";
constexpr wchar_t LOOP_CLASS[] = L"FrameworkLoopWindow";
// WM_APP + 1 and WM_APP + 2 lie in the range Windows leaves to applications, so neither collides
// with a system message handled in the same switch.
constexpr UINT WAKE_MESSAGE = WM_APP + 1;
constexpr UINT STARTED_MESSAGE = WM_APP + 2;
constexpr UINT_PTR RELEASE_TIMER = 1;
// WM_HOTKEY reports only the press, so a timer looks for the release at this interval while a
// shortcut is held.
constexpr UINT RELEASE_POLL_MS = 15;

// The thread that calls run() owns both loop windows and handles their messages. m_host is set
// only while run() is active and not detached, which is how create_window knows whether the loop
// runs. wake() touches nothing but the two atomics, so other threads can call it.
class Win32Backend final : public Backend {
public:
    explicit Win32Backend(EngineKind engine) : m_engine(std::move(engine)) {}
    ~Win32Backend() override { close_loop_windows(); }

    std::string_view name() const noexcept override { return "win32"; }

    // Blocks until the loop ends. A failed start also reports loop_ended, so the core hears of the
    // end on either path.
    void run(LoopHost& host) override {
        m_host = &host;
        if (auto made = open_loop_windows(); !made) {
            // Without the message window nothing can wake the loop: the core ends.
            ORLU_ERROR(TARGET, "the event loop cannot start: {}", made.error().text);
            m_host = nullptr;
            host.loop_ended();
            return;
        }
        // Posted, not called, so that loop_started runs from inside the loop. open_loop_windows
        // has already posted a wake, which is ahead in the queue, so tasks queued earlier run
        // first.
        PostMessageW(m_message_window.get(), STARTED_MESSAGE, 0, 0);
        MSG message{};
        for (;;) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0)
                break;
            // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for failure, and anything else for
            // a message. A failure leaves through the same shutdown as a quit.
            if (got == -1) {
                ORLU_ERROR(TARGET, "{}", os::last_failure("GetMessageW"));
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The order matters. Dialog threads finish first, while their answers can still wake a
        // live window. m_host is cleared before loop_ended, so create_window refuses from then on.
        // The loop windows go last, because unregister_shortcut needs m_hot_keys during
        // loop_ended.
        m_dialogs.close_all();
        m_host = nullptr;
        host.loop_ended();
        close_loop_windows();
    }

    // Many calls collapse into one message. If three tasks are queued before the loop gets to
    // them, the first exchange returns false and posts, the other two see true and return, and
    // run_tasks is called once. Without a loop window this does nothing; open_loop_windows wakes
    // the loop itself later.
    void wake() noexcept override {
        HWND window = m_wake_target.load();
        if (!window || m_wake_posted.exchange(true))
            return;
        // If the post fails, the flag must drop again, or every later wake would believe a message
        // is on its way.
        if (!PostMessageW(window, WAKE_MESSAGE, 0, 0))
            m_wake_posted.store(false);
    }

    // PostQuitMessage acts on the calling thread's queue, so this must run on the loop's thread.
    // Messages already posted are handled before GetMessageW returns 0.
    void quit() override { PostQuitMessage(0); }

    // The loop keeps running, but later messages find no host and are answered without calling the
    // core.
    void detach() noexcept override { m_host = nullptr; }

    orlu::Result<std::unique_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                              WindowHost& host) override {
        if (!m_host)
            return orlu::make_error("windows are made while the event loop runs");
        auto window = std::make_unique<Window>(host, *m_host, m_engine);
        ORLU_TRY(window->create(options));
        return std::unique_ptr<NativeWindow>(std::move(window));
    }

    std::string_view local_origin() const noexcept override { return m_engine.local_origin; }
    std::string_view ipc_post_function() const noexcept override {
        return m_engine.ipc_post_function;
    }

    orlu::Result<void> show_message_dialog(const MessageDialogOptions& options,
                                           std::function<void(bool ok)> closed) override {
        return m_dialogs.show(options, std::move(closed));
    }

    orlu::Result<void> register_shortcut(const Shortcut& shortcut) override {
        // m_hot_keys exists only between open_loop_windows and close_loop_windows, since it is
        // tied to the message window.
        if (!m_hot_keys)
            return orlu::make_error("global shortcuts are registered while the event loop runs");
        return m_hot_keys->add(shortcut);
    }

    orlu::Result<void> unregister_shortcut(const Shortcut& shortcut) override {
        if (!m_hot_keys)
            return orlu::make_error("global shortcuts are registered while the event loop runs");
        return m_hot_keys->remove(shortcut);
    }

    orlu::Result<std::filesystem::path> local_app_data_folder() override {
        PWSTR path = nullptr;
        const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
        std::filesystem::path folder;
        if (SUCCEEDED(found) && path)
            folder = std::filesystem::path(std::wstring(path));
        // The buffer has to be freed even when the call fails, so this comes before the error
        // return; a null pointer is accepted.
        CoTaskMemFree(path);
        if (FAILED(found))
            return orlu::make_error(
                os::hresult_failure("SHGetKnownFolderPath(FOLDERID_LocalAppData)", found));
        return folder;
    }

private:
    orlu::Result<void> open_loop_windows() {
        // The class is registered once per process and shared by later backends. The error code is
        // kept too, so a failed registration is reported again rather than retried.
        static const DWORD failure = [] {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof(window_class);
            window_class.lpfnWndProc = loop_procedure;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.lpszClassName = LOOP_CLASS;
            return RegisterClassExW(&window_class) != 0 ? DWORD{0} : GetLastError();
        }();
        if (failure != 0)
            return orlu::make_error(os::failure("RegisterClassExW", failure));
        // Clears what an earlier attempt left, such as a message window whose session window could
        // not be made.
        close_loop_windows();
        HWND message_window = CreateWindowExW(0, LOOP_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                              nullptr, GetModuleHandleW(nullptr), this);
        if (!message_window)
            return orlu::make_error(os::last_failure("CreateWindowExW(HWND_MESSAGE)"));
        m_message_window.reset(message_window);
        // Only top-level windows hear that the session ends; this one is never shown.
        HWND session_window = CreateWindowExW(WS_EX_TOOLWINDOW, LOOP_CLASS, L"", WS_POPUP, 0, 0, 0,
                                              0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (!session_window)
            return orlu::make_error(os::last_failure("CreateWindowExW"));
        m_session_window.reset(session_window);
        m_hot_keys.emplace(message_window);
        // Reset before the target is published. A flag left true by an earlier loop, whose last
        // wake was never handled, would make every wake() return early.
        m_wake_posted.store(false);
        m_wake_target.store(message_window);
        // Tasks queued before the loop ran are waiting.
        wake();
        return {};
    }

    void close_loop_windows() noexcept {
        // The target goes first so that new wakes stop, and the hot keys go before the window they
        // were created with.
        m_wake_target.store(nullptr);
        m_hot_keys.reset();
        m_session_window.reset();
        m_message_window.reset();
    }

    // Serves both loop windows. Whatever handle() leaves empty, and messages for which no backend
    // is found, get the default treatment.
    static LRESULT CALLBACK loop_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) noexcept {
        auto* self = procedure_target<Win32Backend>(window, message, lparam);
        if (self)
            if (auto answer = self->handle(message, wparam, lparam))
                return *answer;
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // An empty result means the message is not handled here. As this is noexcept, an exception
    // escaping from a host call ends the process.
    std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam) noexcept {
        (void)lparam;
        LoopHost* host = m_host;
        switch (message) {
        case STARTED_MESSAGE:
            if (host)
                host->loop_started();
            return 0;
        case WAKE_MESSAGE:
            // Cleared first: a task queued while these run posts a new wake.
            m_wake_posted.store(false);
            if (host)
                host->run_tasks();
            return 0;
        case WM_QUERYENDSESSION:
            if (host)
                host->exit_requested();
            // The host is told, but its decision does not hold up the session: the answer is TRUE
            // either way.
            return TRUE;
        case WM_ENDSESSION:
            // The process ends as soon as this returns.
            if (wparam && host)
                host->session_ending();
            return 0;
        case WM_HOTKEY:
            if (m_hot_keys) {
                if (auto pressed = m_hot_keys->pressed(wparam)) {
                    // Setting a timer with the same id replaces the running one, so a second press
                    // while another shortcut is held adds no extra timer.
                    SetTimer(m_message_window.get(), RELEASE_TIMER, RELEASE_POLL_MS, nullptr);
                    if (host)
                        host->shortcut_event(*pressed, ShortcutState::Pressed);
                }
            }
            return 0;
        case WM_TIMER:
            if (wparam == RELEASE_TIMER && m_hot_keys) {
                for (const auto& shortcut : m_hot_keys->released())
                    if (host)
                        host->shortcut_event(shortcut, ShortcutState::Released);
                // The timer stops only when no shortcut is held any more; the next press starts it
                // again.
                if (m_hot_keys && !m_hot_keys->any_held())
                    KillTimer(m_message_window.get(), RELEASE_TIMER);
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    EngineKind m_engine;
    LoopHost* m_host = nullptr;
    os::UniqueHwnd m_message_window;
    os::UniqueHwnd m_session_window;
    std::atomic<HWND> m_wake_target{nullptr};
    // True from the moment a wake is posted until the loop takes it up.
    std::atomic<bool> m_wake_posted{false};
    std::optional<HotKeys> m_hot_keys;
    Dialogs m_dialogs;
};

} // namespace

orlu::Result<std::unique_ptr<Backend>> make_backend(EngineKind engine) {
    // Refused before the process-wide DPI setting below is touched.
    if (!engine.create)
        return orlu::make_error("the Win32 backend needs a web engine");
    // Once per process, before the first window; the manifest declares no awareness.
    static const bool aware = [] {
        ORLU_DEBUG(TARGET, "DPI awareness: {}", make_process_dpi_aware());
        return true;
    }();
    (void)aware;
    return std::unique_ptr<Backend>(std::make_unique<Win32Backend>(std::move(engine)));
}

} // namespace framework::win32
