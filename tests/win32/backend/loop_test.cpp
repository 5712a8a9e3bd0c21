// The Win32 backend's loop under Wine: wakes from other threads, close requests, the session's
// end, and the per-user folder.
#include "win32_app.hpp"

#include <atomic>
#include <knownfolders.h>
#include <shlobj.h>

namespace framework::testing {
namespace {

// Checks how the backend's loop handles tasks posted from other threads, window closes, exit
// requests and the session's end. The loop runs on the test's thread while each body acts from a
// driver thread, through posted tasks or window messages, and then polls or uses on_main as a
// barrier. A handler given to run() as its last argument can prevent an event after the harness
// has recorded it. Checks placed after run() see the final state, with the loop ended and the
// driver joined.
TEST(Win32Loop, WakesFromFourThreadsAndRunsEveryTaskInPostingOrder) {
    Win32App harness;
    constexpr int THREADS = 4;
    constexpr int TASKS = 250;
    std::vector<std::pair<int, int>> ran; // main thread only
    bool main_thread_only = true;
    harness.run(Builder(), [&](const App& app) {
        std::vector<std::thread> posters;
        for (int t = 0; t < THREADS; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < TASKS; ++i)
                    ASSERT_TRUE(app.run_on_main_thread([&, t, i] {
                        // Once false it stays false, so a single task on the wrong thread is
                        // enough to fail the test.
                        main_thread_only = main_thread_only && app.on_main_thread();
                        ran.emplace_back(t, i);
                    }));
            });
        // The posters must be finished before the barrier below is posted, or some of their tasks
        // could still come after it.
        for (auto& poster : posters)
            poster.join();
        // Every task was posted before this one, so it runs after all of them.
        harness.on_main([] { return 0; });
    });
    ASSERT_EQ(ran.size(), std::size_t{THREADS * TASKS});
    EXPECT_TRUE(main_thread_only);
    std::vector<int> next(THREADS, 0);
    for (const auto& [thread, index] : ran) {
        // Order is required within each poster only; the threads may interleave. (0,0), (2,0),
        // (0,1) passes, while (0,1) before (0,0) fails.
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        // Continues from the index just seen, so one gap is reported once and not for every later
        // task.
        next[thread] = index + 1;
    }
    EXPECT_EQ(harness.process.codes(), (std::vector<int>{0}));
}

TEST(Win32Loop, WakesWhileTheMainThreadIsInsideAModalLoop) {
    Win32App harness;
    std::atomic<bool> box_open{false};
    std::atomic<bool> ran_inside{false};
    harness.run(Builder(), [&](const App& app) {
        // A message box runs its own loop on the main thread until it is answered.
        ASSERT_TRUE(app.run_on_main_thread([&] {
            // True only while the box's loop is running, so a task that reads true must have run
            // inside it.
            box_open = true;
            MessageBoxW(nullptr, L"Waiting", L"Modal loop", MB_OK);
            box_open = false;
        }));
        HWND box = nullptr;
        ASSERT_TRUE(
            eventually([&] { return (box = FindWindowW(nullptr, L"Modal loop")) != nullptr; }));
        ASSERT_TRUE(app.run_on_main_thread([&] { ran_inside = box_open.load(); }));
        EXPECT_TRUE(eventually([&] { return ran_inside.load(); }));
        // The same command a click on OK sends, which ends the box's loop.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(eventually([&] { return !box_open.load(); }));
    });
    EXPECT_TRUE(ran_inside.load());
}

TEST(Win32Loop, EndsAtAnExitRequestWithItsCodeAfterTheFinalEvent) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) { app.exit(3); });
    const auto events = harness.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "Ready");
    EXPECT_EQ(events[1], "ExitRequested(3)");
    EXPECT_EQ(events[2], "Exit");
    // The harness calls exit(0) after the body, so only the first code and the first three events
    // are compared.
    EXPECT_EQ(harness.process.codes().front(), 3);
}

TEST(Win32Loop, AClosePreventedByTheApplicationKeepsTheWindowAndGreyedCloseStillAsks) {
    Win32App harness;
    harness.run(
        Builder(),
        [&](const App& app) {
            auto window = harness.open(exam_window(app).closable(false));
            ASSERT_TRUE(window);
            HWND hwnd = harness.hwnd(*window);
            const UINT close_item =
                GetMenuState(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND);
            EXPECT_TRUE(close_item & MF_GRAYED) << "the close item is greyed";
            // Posted straight to the window, the message does not pass through the greyed menu
            // item.
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            ASSERT_TRUE(eventually([&] { return harness.count("CloseRequested(main)") == 1; }));
            // The event is counted before the handler prevents it. This round trip lets the main
            // thread finish with the close before the window is checked.
            harness.on_main([] { return 0; });
            EXPECT_TRUE(IsWindow(hwnd));
            EXPECT_TRUE(window->exists());
            ASSERT_TRUE(window->set_closable(true));
            EXPECT_FALSE(GetMenuState(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND) &
                         MF_GRAYED);
        },
        [](const App&, RunEvent& event) {
            if (event.kind == RunEvent::Kind::CloseRequested)
                event.prevent();
        });
    // Holds through the exit as well: a window still open when the application ends adds no such
    // event.
    EXPECT_EQ(harness.count("WindowDestroyed(main)"), 0u);
}

TEST(Win32Loop, AnAllowedCloseDestroysTheWindow) {
    Win32App harness;
    harness.run(Builder(), [&](const App& app) {
        auto window = harness.open(exam_window(app));
        ASSERT_TRUE(window);
        HWND hwnd = harness.hwnd(*window);
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(eventually([&] { return !IsWindow(hwnd); }));
        EXPECT_FALSE(window->exists());
    });
    EXPECT_EQ(harness.count("WindowDestroyed(main)"), 1u);
}

// The one top-level window of the loop's class: the one that hears about the session's end.
HWND session_window() {
    HWND found = nullptr;
    // Only the calling thread's windows are listed, so this has to run on the main thread; from
    // the driver it would find nothing and answer null.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == L"FrameworkLoopWindow") {
                *reinterpret_cast<HWND*>(out) = window;
                // Stops at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(Win32Loop, TheSessionsEndAsksToExitThenReachesTheApplicationInsideTheMessage) {
    Win32App harness;
    LRESULT query_answer = 0;
    std::vector<std::string> seen_when_end_returned;
    harness.run(
        Builder(),
        [&](const App&) {
            HWND window = harness.on_main([] { return session_window(); });
            ASSERT_NE(window, nullptr);
            EXPECT_FALSE(IsWindowVisible(window));
            // SendMessageW returns once the main thread has handled the message, so the counts
            // below need no polling.
            query_answer = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            EXPECT_EQ(harness.count("ExitRequested(none)"), 1u);
            // A session that goes on after all reaches nothing.
            SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
            EXPECT_EQ(harness.count("SessionEnding"), 0u);
            SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            // Copied before the body ends, because the harness's own exit would add further
            // events.
            seen_when_end_returned = harness.events();
        },
        [](const App&, RunEvent& event) {
            // Only the request without a code is prevented. The harness's exit(0) carries one and
            // must get through, or the loop would never end.
            if (event.kind == RunEvent::Kind::ExitRequested && !event.code)
                event.prevent();
        });
    // The session is allowed to end even though the application prevented its own exit.
    EXPECT_EQ(query_answer, TRUE);
    EXPECT_EQ(seen_when_end_returned,
              (std::vector<std::string>{"Ready", "ExitRequested(none)", "SessionEnding"}));
}

TEST(Win32Loop, TheLocalDataFolderIsTheUsersLocalAppData) {
    Win32App harness;
    std::optional<std::filesystem::path> folder;
    harness.run(Builder(), [&](const App& app) {
        auto resolved = app.app_local_data_dir();
        ASSERT_TRUE(resolved) << resolved.error().text;
        folder = *resolved;
    });
    PWSTR known = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)));
    // The path copies the text, so the system's buffer can be freed right after.
    const std::filesystem::path expected = std::filesystem::path(known) / "com.example.test";
    CoTaskMemFree(known);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, expected);
    EXPECT_NE(folder->wstring().find(L"AppData\\Local"), std::wstring::npos) << folder->string();
}

} // namespace
} // namespace framework::testing
