/*
 * Checks the watch that shows a not-loading page when no page finishes loading in time. Arming the
 * watch gives it a number, and a timer started for that number sleeps, then acts only if the same
 * number is still armed. Most timer tests arm the watch and call the timer directly on the test's
 * thread, with a ManualClock in place of real waiting; the last test lets a started load run the
 * timer on its own thread.
 */
#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "shell_fixture.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using orlu::app::PageWatch;
using orlu::testing::LogCapture;
using orlu::testing::ManualClock;
using orlu::testing::Shell;

constexpr std::string_view NOT_LOADING = "http://orlu.localhost/index.html?not-loading";
constexpr std::string_view SAYING =
    "no page finished loading within 30s; saying Kestrova isn't loading";

TEST(PageWatch, NumbersItsWatchesAndKeepsTheArmedOne) {
    PageWatch watch;
    EXPECT_EQ(watch.arm(), 1U);
    EXPECT_EQ(watch.arm(), std::nullopt); // a second start does not move the deadline
    EXPECT_EQ(watch.armed(), 1U);
    watch.disarm();
    // Numbers are not used again after a disarm. That is how a timer that still sleeps for watch 1
    // can tell that it is out of date, even though some watch is armed.
    EXPECT_EQ(watch.arm(), 2U);
    EXPECT_FALSE(watch.fire(1)); // an older watch wakes and does nothing
    EXPECT_EQ(watch.armed(), 2U);
    // Firing the armed watch also disarms it, so it can act only once, while last_generation()
    // keeps the number.
    EXPECT_TRUE(watch.fire(2));
    EXPECT_EQ(watch.armed(), std::nullopt);
    EXPECT_EQ(watch.last_generation(), 2U);
}

TEST(PageWatchTimer, SaysKestrovaIsNotLoadingAtLaunchingAndAtReady) {
    for (const bool ready : {false, true}) {
        ManualClock clock;
        Shell shell;
        if (ready) {
            ASSERT_TRUE(shell.session().mark_ready());
        }
        ASSERT_EQ(shell.watch().arm(), 1U);
        LogCapture log("info");
        // Sleeping moves the manual clock, so the difference taken after the timer returns is
        // exactly the time it slept.
        const auto before = clock.monotonic_now();
        orlu::app::page_watch_timer(*shell.application, 1);
        EXPECT_EQ(clock.monotonic_now() - before, orlu::app::PAGE_LOAD_TIMEOUT);
        EXPECT_EQ(shell.window().navigations(),
                  std::vector<std::string>({std::string(NOT_LOADING)}));
        EXPECT_EQ(log.lines(), std::vector<std::string>(
                                   {"WARN  orlu_app::page_watch] " + std::string(SAYING) + "\n"}));
        // The watch has been used up, so a later load or retry can arm a new one.
        EXPECT_EQ(shell.watch().armed(), std::nullopt);
    }
}

TEST(PageWatchTimer, DoesNothingForALoadThatFinishedInTime) {
    ManualClock clock;
    Shell shell;
    ASSERT_EQ(shell.watch().arm(), 1U);
    // The load finishes while the watch sleeps (at 29 s), and a new one starts (at 29.5 s).
    clock.on_sleep([&](int) {
        // Finishing the load must disarm watch 1, otherwise arm() on the next line would return
        // nothing instead of 2.
        shell.window().finish_load("https://exams.kestrova.example/certifications/");
        ASSERT_EQ(shell.watch().arm(), 2U);
    });
    // Wakes as timer 1 while watch 2 is armed. It must neither navigate nor disarm, since the new
    // load has a deadline of its own.
    orlu::app::page_watch_timer(*shell.application, 1);
    EXPECT_TRUE(shell.window().navigations().empty());
    EXPECT_EQ(shell.watch().armed(), 2U);
}

TEST(PageWatchTimer, ChangesNothingOnceLeavingIsAllowed) {
    ManualClock clock;
    Shell shell;
    // Moves the session past Ready, where the timer may no longer replace the page. Nothing is
    // logged either, even at trace level.
    shell.session().refuse();
    ASSERT_EQ(shell.watch().arm(), 1U);
    LogCapture log("trace");
    orlu::app::page_watch_timer(*shell.application, 1);
    EXPECT_TRUE(shell.window().navigations().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(PageWatchTimer, LogsANavigationThatFails) {
    ManualClock clock;
    Shell shell;
    // The timer has no caller that waits for a result, so a failed navigation is reported through
    // the log alone.
    shell.window().fail_operation("navigate", "the web view is closing");
    ASSERT_EQ(shell.watch().arm(), 1U);
    LogCapture log("error");
    orlu::app::page_watch_timer(*shell.application, 1);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>({"could not say Kestrova isn't loading: the web view is "
                                        "closing"}));
}

TEST(PageWatchTimer, EndsSilentlyWithoutTheExamWindow) {
    ManualClock clock;
    // No exam window is created, so the timer finds nothing to navigate when it wakes. That is not
    // logged as an error.
    Shell shell(Shell::Options{
        .mode = orlu::app::ExamWindowMode::Plain, .create_window = false, .before_window = {}});
    ASSERT_EQ(shell.watch().arm(), 1U);
    LogCapture log("error");
    orlu::app::page_watch_timer(*shell.application, 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST(PageWatch, AStartedLoadThatNeverFinishesLeadsToTheNotLoadingPage) {
    ManualClock clock;
    Shell shell;
    // The number of handles before the load starts the watch's thread, which holds one more until
    // it ends.
    const auto handles = shell.application->inner().use_count();
    shell.window().start_load("https://exams.kestrova.example/certifications/");
    EXPECT_EQ(shell.watch().last_generation(), 1U);
    // The watch's own thread sleeps through the test's clock and posts to this, the main thread.
    ASSERT_TRUE(shell.backend->pump_until([&] { return !shell.window().navigations().empty(); }));
    EXPECT_EQ(shell.window().navigations(), std::vector<std::string>({std::string(NOT_LOADING)}));
    // The thread lets go of its application handle as it ends; wait for that, so that nothing of
    // this test runs on while the next one (or the process's exit) tears things down.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The limit uses the real steady clock: the manual clock does not move by itself, so a
    // deadline on it might never come.
    while (shell.application->inner().use_count() > handles &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(shell.application->inner().use_count(), handles);
}

} // namespace
