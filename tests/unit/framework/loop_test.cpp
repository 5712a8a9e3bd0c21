#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace framework::testing {
namespace {

TEST(MainThreadTasks, RunAtOnceWhenPostedFromTheMainThread) {
    HeadlessApp harness;
    harness.start();
    bool ran = false;
    ASSERT_TRUE(harness.app->run_on_main_thread([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(MainThreadTasks, RunInPostingOrderWhenPostedFromOtherThreads) {
    HeadlessApp harness;
    harness.start();
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(harness.app->run_on_main_thread([&order, i] { order.push_back(i); }));
    });
    poster.join();
    EXPECT_TRUE(order.empty()) << "queued tasks wait for the loop";
    harness.backend->pump();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(MainThreadTasks, FailOnceTheLoopIsGone) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    harness.app->exit(0);
    harness.backend->pump();
    auto posted = harness.app->run_on_main_thread([] {});
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().text, "runtime error: failed to send message to the webview");
    std::string from_thread;
    std::thread([&] {
        auto late = harness.app->run_on_main_thread([] {});
        from_thread = late ? "posted" : late.error().text;
    }).join();
    EXPECT_EQ(from_thread, "runtime error: failed to send message to the webview");
}

TEST(StartUpHook, RunsOnceBeforeTheRunEventHandlerSeesTheFirstEvent) {
    ProcessRecorder process;
    HeadlessApp harness;
    std::vector<std::string>* events = &harness.events;
    int calls = 0;
    Builder builder;
    builder.setup([&](App&) -> orlu::Result<void> {
        ++calls;
        EXPECT_TRUE(events->empty());
        return {};
    });
    harness.start(std::move(builder));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(harness.events, (std::vector<std::string>{"Ready"}));
}

TEST(StartUpHook, AnErrorEndsTheProgramWithItsTextAndCode101) {
    ProcessRecorder process;
    LogLines log;
    HeadlessApp harness;
    Builder builder;
    builder.setup(
        [](App&) -> orlu::Result<void> { return orlu::make_error("the log folder is gone"); });
    harness.start(std::move(builder));
    EXPECT_EQ(process.codes(), (std::vector<int>{101}));
    EXPECT_TRUE(log.contains("ERROR framework::app: Failed to setup app: the log folder is gone"));
    EXPECT_TRUE(harness.events.empty());
    EXPECT_TRUE(harness.backend->ended());
}

TEST(Exit, RequestsWithTheCodeThenDeliversTheFinalEventThenEndsWithIt) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    std::thread([&] { harness.app->exit(3); }).join();
    EXPECT_TRUE(process.codes().empty());
    harness.backend->pump();
    EXPECT_EQ(harness.events, (std::vector<std::string>{"Ready", "ExitRequested(3)", "Exit"}));
    EXPECT_EQ(process.codes(), (std::vector<int>{3}));
    EXPECT_EQ(process.starts(), 0);
}

TEST(Exit, RunsTasksQueuedBeforeTheRequestFirst) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    std::vector<std::string> order;
    std::thread([&] {
        ASSERT_TRUE(harness.app->run_on_main_thread([&] { order.push_back("restore"); }));
        ASSERT_TRUE(harness.app->run_on_main_thread([&] {
            order.push_back("exit");
            harness.app->exit(0);
        }));
    }).join();
    harness.backend->pump();
    EXPECT_EQ(order, (std::vector<std::string>{"restore", "exit"}));
    EXPECT_EQ(process.codes(), (std::vector<int>{0}));
}

TEST(Exit, APreventedRequestWithoutACodeKeepsTheLoopRunning) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start(Builder(), test_context(), [](const App&, RunEvent& event) {
        if (event.kind == RunEvent::Kind::ExitRequested && !event.code)
            event.prevent();
    });
    harness.backend->request_exit();
    EXPECT_EQ(harness.events, (std::vector<std::string>{"Ready", "ExitRequested(none)"}));
    EXPECT_TRUE(harness.backend->running());
    EXPECT_TRUE(process.codes().empty());
}

TEST(Exit, ARequestWithoutACodeThatIsNotPreventedEndsWithZero) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    harness.backend->request_exit();
    EXPECT_EQ(harness.events, (std::vector<std::string>{"Ready", "ExitRequested(none)", "Exit"}));
    EXPECT_EQ(process.codes(), (std::vector<int>{0}));
}

TEST(Exit, AnUndeliverableRequestEndsTheProcessAtOnceWithTheCode) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    harness.app->exit(0);
    harness.backend->pump();
    harness.app->exit(5);
    EXPECT_EQ(process.codes(), (std::vector<int>{0, 5}));
}

TEST(SessionEnd, ReachesTheHandlerWhileTheCallLastsAndEndsNothingItself) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    harness.backend->end_session();
    EXPECT_EQ(harness.events, (std::vector<std::string>{"Ready", "SessionEnding"}));
    EXPECT_TRUE(harness.backend->running());
    EXPECT_TRUE(process.codes().empty());
}

TEST(Restart, StartsTheProgramAgainAtTheFinalExitAndEndsWithZero) {
    ProcessRecorder process;
    HeadlessApp harness;
    bool restarted_before_exit_event = false;
    harness.start(Builder(), test_context(), [&](const App&, RunEvent& event) {
        if (event.kind == RunEvent::Kind::Exit)
            restarted_before_exit_event = process.starts() > 0;
    });
    std::thread([&] { harness.app->restart(); }).join();
    harness.backend->pump();
    EXPECT_EQ(harness.events,
              (std::vector<std::string>{
                  "Ready", "ExitRequested(" + std::to_string(RESTART_EXIT_CODE) + ")", "Exit"}));
    EXPECT_FALSE(restarted_before_exit_event);
    EXPECT_EQ(process.starts(), 1);
    EXPECT_EQ(process.codes(), (std::vector<int>{0}));
}

TEST(Restart, AnUndeliverableRequestStartsAgainAtOnce) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    harness.app->exit(0);
    harness.backend->pump();
    harness.app->restart();
    EXPECT_EQ(process.starts(), 1);
    EXPECT_EQ(process.codes(), (std::vector<int>{0, 0}));
}

TEST(CloseRequests, APreventedCloseKeepsTheWindow) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start(Builder(), test_context(), [](const App&, RunEvent& event) {
        if (event.kind == RunEvent::Kind::CloseRequested)
            event.prevent();
    });
    harness.window("exam");
    harness.backend->window("exam")->request_close();
    EXPECT_TRUE(harness.app->get_webview_window("exam").has_value());
    EXPECT_EQ(harness.events, (std::vector<std::string>{"Ready", "CloseRequested(exam)"}));
}

TEST(CloseRequests, AnAllowedCloseOfTheLastWindowAsksToExit) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    auto window = harness.window("exam");
    harness.backend->window("exam")->request_close();
    EXPECT_FALSE(harness.app->get_webview_window("exam").has_value());
    EXPECT_FALSE(window.exists());
    EXPECT_EQ(harness.events,
              (std::vector<std::string>{"Ready", "CloseRequested(exam)", "WindowDestroyed(exam)",
                                        "ExitRequested(none)", "Exit"}));
    EXPECT_EQ(process.codes(), (std::vector<int>{0}));
}

TEST(Folders, AreComposedFromTheLocalDataFolderAndTheIdentifier) {
    HeadlessApp harness;
    harness.backend->set_local_app_data(std::filesystem::path("base"));
    harness.start();
    EXPECT_EQ(harness.app->app_local_data_dir().value(),
              std::filesystem::path("base") / "com.example.test");
    EXPECT_EQ(harness.app->app_log_dir().value(),
              std::filesystem::path("base") / "com.example.test" / "logs");
    harness.backend->set_local_app_data(std::nullopt);
    EXPECT_FALSE(harness.app->app_log_dir());
}

} // namespace
} // namespace framework::testing
