// The Win32 backend's answers to real keys under Wine: the message dialog, a global shortcut held
// and let go, and the stand-in engine's accelerator keys. Keys are sent with SendInput, or with
// xdotool through the X server where the path through X is the point.
#include "win32_app.hpp"

#include <atomic>

namespace framework::testing {
namespace {

INPUT key(WORD virtual_key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// A single SendInput call keeps the sequence in order, with no other input in between. Whatever a
// caller presses it must also release, here or in a later batch, or the key stays down for the
// tests that follow. The assertion returns from send() only; the caller carries on after a
// failure.
void send(std::vector<INPUT> inputs) {
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

std::wstring text_of(HWND window) {
    // Texts over 255 characters are cut. For a window of this process the text is fetched with a
    // WM_GETTEXT message, so the window's thread must be handling messages meanwhile.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The texts of a window's child windows (a task dialog's buttons, among others).
std::vector<std::wstring> child_texts(HWND window) {
    std::vector<std::wstring> texts;
    // The enumeration also visits children of children and ends before the call returns, so
    // passing the address of the local vector is enough.
    EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(text_of(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool contains(const std::vector<std::wstring>& texts, const std::wstring& text) {
    // Whole texts are compared: "Leave" does not match the title "Leave the test?".
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

MessageDialogOptions leave_question(HWND owner) {
    MessageDialogOptions options;
    options.title = "Leave the test?";
    options.message = "Answer with the keyboard.";
    options.ok_label = "Leave";
    options.cancel_label = "Stay";
    // The handle travels as an integer tagged with its kind. It must belong to a window of this
    // application, or the backend refuses the dialog.
    options.parent =
        NativeHandle{NativeHandle::Kind::Win32, reinterpret_cast<std::uintptr_t>(owner)};
    return options;
}

::testing::AssertionResult centred_on(HWND dialog, HWND owner) {
    const RECT outer = window_rect(owner);
    const RECT shown = window_rect(dialog);
    // left + right is twice the centre, which avoids halving odd sums, so a limit of 2 allows one
    // pixel. An owner from 100 to 820 gives 920 and a dialog from 300 to 621 gives 921: a
    // difference of 1, which passes.
    if (std::abs((shown.left + shown.right) - (outer.left + outer.right)) <= 2 &&
        std::abs((shown.top + shown.bottom) - (outer.top + outer.bottom)) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << describe_rect(shown) << " is not centred over " << describe_rect(outer);
}

// Shows the question and waits for its dialog in the foreground.
HWND open_dialog(const App& app, HWND owner, std::atomic<int>& answer) {
    // Reset first, because a test may open a second dialog with the same atomic; an old 0 or 1
    // would end the next wait at once. The callback keeps a reference, so the atomic must outlive
    // the dialog.
    answer = -1;
    auto shown = app.state<MessageDialogService>().show(
        leave_question(owner), [&answer](bool ok) { answer = ok ? 1 : 0; });
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. Callers check for null instead.
    EXPECT_TRUE(shown);
    HWND dialog = nullptr;
    EXPECT_TRUE(eventually([&] {
        const auto open = win32::open_dialog_windows();
        // Takes the last dialog in the list, which suits tests that have one open at a time.
        dialog = open.empty() ? nullptr : open.back();
        return dialog != nullptr && IsWindowVisible(dialog);
    }));
    if (!dialog)
        return nullptr;
    SetForegroundWindow(dialog);
    // SetForegroundWindow is only a request, and keys sent before it takes effect would go to
    // another window.
    EXPECT_TRUE(eventually([&] { return GetForegroundWindow() == dialog; }));
    return dialog;
}

TEST(Win32Input, TheDialogOverItsOwnerAnswersStayOnReturnAndLeaveOnShiftTabReturn) {
    Win32App harness;
    std::atomic<int> answer{-1};
    harness.run(Builder().service(message_dialog_service()), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND owner = harness.hwnd(*window);

        HWND dialog = open_dialog(app, owner, answer);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
        EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner waits for the answer";
        EXPECT_EQ(text_of(dialog), L"Leave the test?");
        const auto texts = child_texts(dialog);
        EXPECT_TRUE(contains(texts, L"Leave") && contains(texts, L"Stay"));
        EXPECT_TRUE(centred_on(dialog, owner));
        // Stay is the default button.
        send({key(VK_RETURN, false), key(VK_RETURN, true)});
        ASSERT_TRUE(eventually([&] { return answer.load() != -1; }));
        EXPECT_EQ(answer.load(), 0);
        // The answer can be seen before the dialog is gone and its owner enabled again, so both
        // are polled.
        EXPECT_TRUE(eventually([&] { return win32::open_dialog_windows().empty(); }));
        EXPECT_TRUE(eventually([&] { return IsWindowEnabled(owner) != FALSE; }));

        // A second dialog opens over its owner too, and Shift+Tab reaches Leave.
        dialog = open_dialog(app, owner, answer);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(centred_on(dialog, owner));
        // Shift stays down around the whole Tab stroke, which moves the focus backwards from Stay
        // to Leave. It is let go before Return, so that Return arrives as a plain key.
        send({key(VK_SHIFT, false), key(VK_TAB, false), key(VK_TAB, true), key(VK_SHIFT, true),
              key(VK_RETURN, false), key(VK_RETURN, true)});
        ASSERT_TRUE(eventually([&] { return answer.load() != -1; }));
        EXPECT_EQ(answer.load(), 1);
    });
}

TEST(Win32Input, FocusingATopmostOwnerLeavesItsDialogAboveIt) {
    Win32App harness;
    std::atomic<int> answer{-1};
    harness.run(Builder().service(message_dialog_service()), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND owner = harness.hwnd(*window);
        // Topmost windows stay above ordinary ones, so a dialog that did not follow its owner into
        // that group would end up behind it.
        ASSERT_TRUE(window->set_always_on_top(true));
        HWND dialog = open_dialog(app, owner, answer);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(window->set_focus());
        // The system settles the order soon after; the dialog ends above its owner.
        EXPECT_TRUE(eventually([&] { return above(dialog, owner); }));
        EXPECT_TRUE(IsWindowVisible(dialog));
    });
    // The body ended with the dialog still open, so it is quitting that produces this answer, not
    // a key.
    EXPECT_TRUE(eventually([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), 0) << "closed on quit";
}

TEST(Win32Input, QuittingClosesAnOpenDialogAsNoAndWaitsForItsThread) {
    Win32App harness;
    std::atomic<int> answer{-1};
    harness.run(Builder().service(message_dialog_service()), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        ASSERT_NE(open_dialog(app, harness.hwnd(*window), answer), nullptr);
        // The body ends here and the application exits with the dialog open.
    });
    // Deliberately not polled: the list must already be empty when run() returns, which shows that
    // quitting waited for the dialog.
    EXPECT_TRUE(win32::open_dialog_windows().empty());
    EXPECT_TRUE(eventually([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(harness.process.codes().front(), 0);
}

TEST(Win32Input, ADialogWithoutAParentOpensAndAWrongParentIsRefused) {
    Win32App harness;
    std::atomic<int> answer{-1};
    harness.run(Builder().service(message_dialog_service()), [&](const App& app) {
        MessageDialogOptions options;
        options.title = "Alone";
        options.message = "No owner.";
        ASSERT_TRUE(
            app.state<MessageDialogService>().show(options, [&](bool ok) { answer = ok ? 1 : 0; }));
        ASSERT_TRUE(eventually([&] { return !win32::open_dialog_windows().empty(); }));
        const HWND dialog = win32::open_dialog_windows().back();
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
        SetForegroundWindow(dialog);
        ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == dialog; }));
        send({key(VK_RETURN, false), key(VK_RETURN, true)});
        ASSERT_TRUE(eventually([&] { return answer.load() != -1; }));
        // With no labels and no parent set, Return answers 1; in the two-button question it
        // answered 0.
        EXPECT_EQ(answer.load(), 1) << "OK alone is the default";

        // 0x1234 stands for a handle that is no window of the application. The backend is called
        // directly on the main thread, so its refusal comes back as a value whose text can be
        // compared.
        options.parent = NativeHandle{NativeHandle::Kind::Win32, 0x1234};
        auto* backend = &app.backend();
        auto refused = harness.on_main(
            [backend, options] { return backend->show_message_dialog(options, [](bool) {}); });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "the dialog's parent is not a window of this application");
    });
}

// The shortcut handler appends while the driver thread polls, so both sides take the lock. all()
// hands out a copy, which stays valid while more events arrive.
struct ShortcutEvents {
    std::mutex lock;
    std::vector<std::string> seen;
    void add(const Shortcut& shortcut, ShortcutState state) {
        std::lock_guard guard(lock);
        seen.push_back(describe(shortcut) +
                       (state == ShortcutState::Pressed ? " pressed" : " released"));
    }
    std::vector<std::string> all() {
        std::lock_guard guard(lock);
        return seen;
    }
};

constexpr Shortcut CTRL_Q{modifiers::CONTROL, Key::KeyQ};

TEST(Win32Input, AHeldHotKeyIsPressedOnceAndReleasedWhenItsKeyIsUp) {
    Win32App harness;
    ShortcutEvents events;
    harness.run(
        Builder().service(
            global_shortcut_service([&](const App&, const Shortcut& shortcut, ShortcutState state) {
                events.add(shortcut, state);
            })),
        [&](const App& app) {
            auto window = harness.open(exam_window(app));
            ASSERT_TRUE(window);
            ASSERT_TRUE(window->set_focus());
            HWND hwnd = harness.hwnd(*window);
            ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == hwnd; }));
            auto registered = app.state<GlobalShortcutService>().register_shortcut(CTRL_Q);
            ASSERT_TRUE(registered) << registered.error().text;
            // Held: the key repeats before it is let go.
            send({key(VK_CONTROL, false), key('Q', false), key('Q', false), key('Q', false)});
            // The press must be seen before the key goes up, so that it is reported while the key
            // is still held.
            ASSERT_TRUE(eventually([&] { return !events.all().empty(); }));
            send({key('Q', true), key(VK_CONTROL, true)});
            // At least two, not exactly two: if a repeat were reported as another press, the wait
            // would still end and the full comparison after run() would show the extra entry.
            ASSERT_TRUE(eventually([&] { return events.all().size() >= 2; }));
            // Pressed again after the release: a new press.
            send({key(VK_CONTROL, false), key('Q', false), key('Q', true), key(VK_CONTROL, true)});
            ASSERT_TRUE(eventually([&] { return events.all().size() >= 4; }));
        });
    EXPECT_EQ(events.all(),
              (std::vector<std::string>{"Control+KeyQ pressed", "Control+KeyQ released",
                                        "Control+KeyQ pressed", "Control+KeyQ released"}));
}

TEST(Win32Input, AHotKeyFromTheXServerReachesTheApplication) {
    Win32App harness;
    ShortcutEvents events;
    harness.run(Builder().service(global_shortcut_service(
                    [&](const App&, const Shortcut& shortcut, ShortcutState state) {
                        events.add(shortcut, state);
                    })),
                [&](const App& app) {
                    auto window = harness.open(exam_window(app));
                    ASSERT_TRUE(window);
                    ASSERT_TRUE(window->set_focus());
                    HWND hwnd = harness.hwnd(*window);
                    ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == hwnd; }));
                    ASSERT_TRUE(app.state<GlobalShortcutService>().register_shortcut(CTRL_Q));
                    // xdotool is a program of the host; Wine starts it as it would any other.
                    STARTUPINFOW startup{};
                    startup.cb = sizeof(startup);
                    PROCESS_INFORMATION started{};
                    // Wine maps drive Z: to the host's root by default. The command is a
                    // std::wstring because CreateProcessW may write to the buffer it is given.
                    std::wstring command = L"Z:\\usr\\bin\\xdotool key --delay 50 ctrl+q";
                    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                               nullptr, nullptr, &startup, &started))
                        << GetLastError();
                    // Waits for the program to end, 20 seconds at most; the events themselves are
                    // awaited separately below.
                    WaitForSingleObject(started.hProcess, 20000);
                    CloseHandle(started.hThread);
                    CloseHandle(started.hProcess);
                    ASSERT_TRUE(eventually([&] { return events.all().size() >= 2; }));
                });
    EXPECT_EQ(events.all(),
              (std::vector<std::string>{"Control+KeyQ pressed", "Control+KeyQ released"}));
}

TEST(Win32Input, TheStandInReportsRealKeysAsAcceleratorKeysAndReloadsOnF5AndCtrlR) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        auto* stand_in = harness.stand_in(*window);
        ASSERT_NE(stand_in, nullptr);
        std::vector<std::uint32_t> keys; // main thread
        // on_main stores the task's result in an optional, so the task has to return a value; here
        // it is whether the handler was added.
        harness.on_main([&] {
            auto controller = stand_in->platform_webview()->controller;
            return controller
                ->add_accelerator_key_pressed(
                    [&](engine::Controller*, engine::AcceleratorKeyPressedEventArgs* args) {
                        // Key-up events are left out, so a stroke adds one entry, not two.
                        if (*args->key_event_kind() == engine::key_event_kind::KEY_DOWN)
                            keys.push_back(*args->virtual_key());
                        return engine::CODE_OK;
                    })
                .has_value();
        });
        ASSERT_TRUE(window->set_focus());
        ASSERT_TRUE(eventually([&] { return GetForegroundWindow() == hwnd; }));
        ASSERT_TRUE(eventually([&] {
            // The foreground window need not hold the keyboard focus. GetFocus answers for the
            // calling thread only, so it has to be asked on the main thread.
            return harness.on_main([] { return GetFocus(); }) == stand_in->child_window();
        }));
        send({key(VK_F5, false), key(VK_F5, true)});
        send({key(VK_CONTROL, false), key('R', false), key('R', true), key(VK_CONTROL, true)});
        // One reload for F5 and one for Ctrl+R make two.
        ASSERT_TRUE(
            eventually([&] { return harness.on_main([&] { return stand_in->reloads(); }) >= 2; }));
        // Control is a key press of its own and is reported before R, hence three entries for two
        // commands.
        EXPECT_EQ(harness.on_main([&] { return keys; }),
                  (std::vector<std::uint32_t>{VK_F5, VK_CONTROL, 'R'}));
    });
}

} // namespace
} // namespace framework::testing
