/*
 * Sends the page commands to a headless shell and checks both the answer and what the command did:
 * navigations, dialogs, exit codes, written events and log lines. A test usually builds a fresh
 * Shell, sets the session's phase or hands over a waiting sitting, and then goes through call(),
 * which runs the event loop until the answer is there. Tests that depend on time use a
 * ManualClock, so the throttle and the briefing's deadline pass without real waiting.
 */
#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "shell_fixture.hpp"

#include <gtest/gtest.h>
#include <orlu/app/lib.hpp>
#include <thread>

namespace {

using orlu::app::SessionPhase;
using orlu::testing::LogCapture;
using orlu::testing::ManualClock;
using orlu::testing::Shell;

// Blocked actions and exit requests are sent from this page; trying again, starting the sitting
// and the briefing are sent from the local page below.
constexpr std::string_view EXAM_PAGE = "https://exams.kestrova.example/certifications/q/1";
constexpr std::string_view LOCAL_PAGE = "http://orlu.localhost/index.html";

// Sends one command and returns its answer, running the event loop if it is not there at once.
// Without an answer the test is marked as failed and a default answer comes back, so the caller
// can carry on.
framework::headless::IpcAnswer call(Shell& shell, std::string_view page, std::string command,
                                    nlohmann::json args = nlohmann::json::object()) {
    const std::uint64_t id = shell.window().invoke(std::string(page), command, args);
    // A command answered at once is read before the loop runs on: one that ends the run (leaving
    // when it is allowed) takes the window, and its answers, with it.
    auto answer = shell.window().answer(id);
    if (!answer)
        shell.backend->pump_until([&] {
            // Looked up again on each turn, because a task run by the loop may destroy the window.
            // A window that is gone also ends the wait, as no answer can come from it any more.
            auto* window = shell.backend->window("exam");
            if (window != nullptr)
                answer = window->answer(id);
            return window == nullptr || answer.has_value();
        });
    EXPECT_TRUE(answer.has_value()) << command << " was not answered";
    return answer.value_or(framework::headless::IpcAnswer{});
}

// Takes the session through the phases in order, relying on the order of the enum's values:
// Launching does nothing, ExitAllowed marks the session ready and then refuses it, Quitting takes
// all three steps. It returns void because the ASSERT macros need that.
void move_to(Shell& shell, SessionPhase phase) {
    if (phase >= SessionPhase::Ready) {
        ASSERT_TRUE(shell.session().mark_ready());
    }
    if (phase >= SessionPhase::ExitAllowed)
        shell.session().refuse();
    if (phase >= SessionPhase::Quitting) {
        ASSERT_FALSE(shell.session().begin_quitting());
    }
}

// Builds a sitting that can wait in a PendingStart, using the shell's own configuration and event
// sink.
orlu::app::SittingStart sitting(const Shell& shell) {
    orlu::app::SittingStart start{};
    start.config = shell.config;
    // No launcher: the built-in API host is not on this machine, and its thread would outlive the
    // test.
    start.config.api_url.reset();
    start.events = shell.events;
    start.launch_id = std::make_shared<orlu::app::LaunchId>();
    // With no lockdown there are no applications to report, which is why the briefing tests expect
    // an empty list.
    start.lockdown = false;
    return start;
}

TEST(ReportBlocked, RefusesArgumentsThatAreNoActionWithTheReadersTexts) {
    const std::string prefix = "invalid args `action` for command `report_blocked`: ";
    const std::string words = "one of `paste`, `drop`, `file_picker`, `print`, `save`, `open`";
    // An action is either a string that names it or an object with exactly one key whose value is
    // null. So {"print": null} is accepted, {"print": 1} fails on its value, and no key or two
    // keys fail with the same text.
    const struct {
        nlohmann::json args;
        std::string reason;
    } cases[] = {
        {nlohmann::json::object(), "command report_blocked missing required key action"},
        {{{"action", "copy"}}, "unknown variant `copy`, expected " + words},
        {{{"action", nlohmann::json::object()}},
         "invalid value: map, expected map with a single key"},
        {{{"action", {{"print", nullptr}, {"save", nullptr}}}},
         "invalid value: map, expected map with a single key"},
        {{{"action", {{"print", 1}}}}, "invalid type: integer `1`, expected unit"},
        {{{"action", {{"print", "x"}}}}, "invalid type: string \"x\", expected unit"},
        {{{"action", nullptr}}, "invalid type: null, expected string or map"},
        {{{"action", true}}, "invalid type: boolean `true`, expected string or map"},
        {{{"action", 2.5}}, "invalid type: floating point `2.5`, expected string or map"},
        {{{"action", nlohmann::json::array()}}, "invalid type: sequence, expected string or map"},
    };
    // One shell serves all the rows, so the check at the end that nothing was written covers each
    // refusal.
    Shell shell;
    for (const auto& c : cases) {
        const auto answer = call(shell, EXAM_PAGE, "report_blocked", c.args);
        EXPECT_FALSE(answer.ok) << c.args.dump();
        EXPECT_EQ(answer.value, prefix + c.reason) << c.args.dump();
    }
    // A bytes payload has no keys to look up. call() sends only JSON arguments, so this one is
    // invoked and waited for by hand.
    const std::uint64_t id =
        shell.window().invoke_bytes(std::string(EXAM_PAGE), "report_blocked", {1, 2, 3});
    ASSERT_TRUE(shell.backend->pump_until([&] { return shell.window().answer(id).has_value(); }));
    EXPECT_EQ(shell.window().answer(id)->value,
              prefix + "command report_blocked expected a value for key action but the IPC call "
                       "used a bytes payload");
    EXPECT_TRUE(shell.written().empty());
}

// The interval runs from the last report that was written, not from the last attempt. Paste is
// written at 0 s, dropped at 1 s and 2 s, and written again at 3.2 s, although only 1.2 s have
// passed since the dropped one. Print at 1 s has its own interval and is written.
TEST(ReportBlocked, WritesEachActionAtMostOnceEveryThreeSeconds) {
    ManualClock clock;
    Shell shell;
    auto report = [&](nlohmann::json action) {
        const auto answer = call(shell, EXAM_PAGE, "report_blocked", {{"action", action}});
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, nullptr);
    };
    // The throttle lives for the process: start from a clean interval.
    clock.advance(std::chrono::hours(1));
    report("paste");
    clock.advance(std::chrono::seconds(1));
    report("paste");
    report({{"print", nullptr}}); // each action has its own interval
    clock.advance(std::chrono::seconds(1));
    report("paste");
    clock.advance(std::chrono::milliseconds(1200));
    report("paste");
    EXPECT_EQ(shell.written(), std::vector<nlohmann::json>(
                                   {{{"action", "paste"}, {"kind", "page_action_blocked"}},
                                    {{"action", "print"}, {"kind", "page_action_blocked"}},
                                    {{"action", "paste"}, {"kind", "page_action_blocked"}}}));
}

TEST(RequestExit, AsksTheCandidateThroughTheLeaveDialog) {
    Shell shell;
    const auto answer = call(shell, EXAM_PAGE, "request_exit");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_EQ(shell.backend->open_dialogs(), 1U);
    shell.stay();
}

TEST(RequestExit, LeavesAtOnceOnceLeavingIsAllowedAndDoesNothingWhileQuitting) {
    // Before leaving is allowed the request opens the dialog and nothing quits. At ExitAllowed it
    // quits with no dialog, and while already quitting it does neither, so a repeated request has
    // no further effect.
    const struct {
        SessionPhase phase;
        std::size_t dialogs;
        bool quits;
    } cases[] = {
        {SessionPhase::Launching, 1, false},
        {SessionPhase::Ready, 1, false},
        {SessionPhase::ExitAllowed, 0, true},
        {SessionPhase::Quitting, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        Shell shell;
        move_to(shell, c.phase);
        const auto answer = call(shell, EXAM_PAGE, "request_exit");
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, nullptr);
        if (c.quits) {
            // The exit code may be recorded only once the loop has run, so this waits for it
            // before checking that it is a single 0.
            EXPECT_TRUE(shell.backend->pump_until([&] { return !shell.process.codes().empty(); }));
            EXPECT_EQ(shell.process.codes(), std::vector<int>({0}));
            EXPECT_EQ(shell.session().phase(), SessionPhase::Quitting);
        } else {
            // Gives a quit that was wrongly queued the chance to run, so that the check for no
            // exit code means something.
            shell.backend->pump();
            EXPECT_TRUE(shell.process.codes().empty());
        }
        EXPECT_EQ(shell.backend->dialogs().size(), c.dialogs);
        shell.stay();
    }
}

TEST(TryAgain, LoadsTheStartPageOnlyWithNothingWaitingAtLaunchingOrReady) {
    // The first and the last row differ only in the waiting sitting: at Launching a retry is
    // allowed, but not while a sitting still waits to be started.
    const struct {
        SessionPhase phase;
        bool waiting;
        bool tries;
    } cases[] = {
        {SessionPhase::Launching, false, true},    {SessionPhase::Ready, false, true},
        {SessionPhase::ExitAllowed, false, false}, {SessionPhase::Quitting, false, false},
        {SessionPhase::Launching, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        Shell shell;
        if (c.waiting) {
            ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
        }
        move_to(shell, c.phase);
        // Captured only after the setup, so that the lines found come from the command and not
        // from the phase changes.
        LogCapture log("info");
        EXPECT_TRUE(call(shell, LOCAL_PAGE, "try_again").ok);
        EXPECT_EQ(log.contains("trying again"), c.tries);
        EXPECT_EQ(shell.window().navigations(),
                  c.tries ? std::vector<std::string>({orlu::testing::start_url()})
                          : std::vector<std::string>());
        // A retry also arms the page watch, which is number 1 on a fresh shell. A retry that is
        // turned down must leave it unarmed.
        EXPECT_EQ(shell.watch().armed(), c.tries ? std::optional<std::uint64_t>(1) : std::nullopt);
    }
}

TEST(TryAgain, KeepsAnArmedWatchAndLogsAFailedNavigation) {
    Shell shell;
    // Armed before the retry, which must keep this watch: the number stays 1, so trying again does
    // not put off the deadline that is already running.
    ASSERT_EQ(shell.watch().arm(), 1U);
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "try_again").ok);
    EXPECT_EQ(shell.watch().armed(), 1U);
    EXPECT_EQ(shell.watch().last_generation(), 1U);

    // The page still gets a successful answer when the navigation fails; the reason appears only
    // in the log.
    shell.window().fail_operation("navigate", "the web view is closing");
    LogCapture log("error");
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "try_again").ok);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>({"could not try again: the web view is closing"}));
}

TEST(StartSitting, BeginsTheSittingOnceAndOnlyAtLaunching) {
    Shell shell;
    // Handed to the application before the command runs, since start_sitting takes the sitting
    // from there. Starting it empties the PendingStart, which is what makes the second call
    // harmless.
    ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "start_sitting").ok);
    EXPECT_FALSE(orlu::app::pending_start_state(*shell.application)->waiting());
    EXPECT_EQ(shell.window().navigations(), std::vector<std::string>({orlu::testing::start_url()}));
    // The second call finds nothing waiting.
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "start_sitting").ok);
    EXPECT_EQ(shell.window().navigations().size(), 1U);
}

TEST(StartSitting, DoesNothingPastLaunchingEvenWithASittingWaiting) {
    for (const SessionPhase phase :
         {SessionPhase::Ready, SessionPhase::ExitAllowed, SessionPhase::Quitting}) {
        Shell shell;
        ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
        move_to(shell, phase);
        EXPECT_TRUE(call(shell, LOCAL_PAGE, "start_sitting").ok);
        // The command must leave the sitting where it is, not take it and then fail to start it.
        EXPECT_TRUE(orlu::app::pending_start_state(*shell.application)->waiting());
        EXPECT_TRUE(shell.window().navigations().empty());
    }
}

TEST(StartSitting, DoesNothingWithoutAPendingStart) {
    Shell shell;
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "start_sitting").ok);
    // No PendingStart was ever handed over, so the lookup gives a null pointer, and the command
    // must still answer normally.
    EXPECT_EQ(orlu::app::pending_start_state(*shell.application), nullptr);
    EXPECT_TRUE(shell.window().navigations().empty());
}

TEST(StartSitting, LogsWhyTheSittingCouldNotStart) {
    Shell shell;
    ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
    // Makes the sitting fail at its navigation. As with a retry, the command answers ok and the
    // log carries the reason.
    shell.window().fail_operation("navigate", "the web view is closing");
    LogCapture log("error");
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "start_sitting").ok);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>({"could not start the sitting: the web view is closing"}));
}

// Null says that no sitting waits, which differs from the object with an empty list that a waiting
// sitting gives.
TEST(Briefing, AnswersNullWithoutAWaitingSitting) {
    Shell shell;
    const auto answer = call(shell, LOCAL_PAGE, "briefing");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
}

TEST(Briefing, AnswersTheApplicationsWhileTheSittingWaits) {
    Shell shell;
    ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
    // No lockdown is installed here: the list is empty, but the key is there.
    const auto answer = call(shell, LOCAL_PAGE, "briefing");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nlohmann::json({{"applications", nlohmann::json::array()}}));
}

TEST(Briefing, AnswersNullOnceTheCandidateContinued) {
    Shell shell;
    ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
    // Starting takes the sitting out of the PendingStart, so the same application that had a
    // briefing to give now answers null.
    EXPECT_TRUE(call(shell, LOCAL_PAGE, "start_sitting").ok);
    const auto answer = call(shell, LOCAL_PAGE, "briefing");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
}

TEST(Briefing, GivesUpAfterFiveSecondsAndDropsTheLateList) {
    ManualClock clock;
    Shell shell;
    ASSERT_TRUE(shell.application->manage(orlu::app::PendingStart(sitting(shell))));
    const auto clock_read = [&](int count) {
        return clock.wait_for_monotonic_reads(count, std::chrono::seconds(30));
    };
    // Counted from here, because building the shell may already have read the clock.
    const int reads = clock.monotonic_reads();
    // Invoked directly, since call() would run the loop and let the list through before the
    // deadline.
    const std::uint64_t id = shell.window().invoke(std::string(LOCAL_PAGE), "briefing");
    // The main thread is busy: its tasks (the list, and the answer) do not run while the clock
    // passes the five seconds. The command's worker reads the clock for its deadline, then at each
    // look; the look after the clock passed the deadline gives up.
    ASSERT_TRUE(clock_read(reads + 2)) << "the command waits on the clock";
    // Advanced only after two reads, so the deadline is already set: had the clock moved first,
    // the five seconds would count from the later time. Six seconds put the next look past it.
    clock.advance(std::chrono::seconds(6));
    // Waits for that look before the loop runs. Otherwise the queued list could still arrive first
    // and the answer would not be null.
    ASSERT_TRUE(clock_read(clock.monotonic_reads() + 1)) << "the command looks again";
    ASSERT_TRUE(shell.backend->pump_until([&] { return shell.window().answer(id).has_value(); }));
    EXPECT_EQ(shell.window().answer(id)->value, nullptr);
}

TEST(BriefingReply, IsWrittenCompactly) {
    EXPECT_EQ(orlu::app::BriefingReply{}.to_json(), "null");
    // The outer parentheses are needed: braces do not shield a comma from the preprocessor, which
    // would split the list of names into two macro arguments.
    EXPECT_EQ((orlu::app::BriefingReply{std::vector<std::string>{"OBS Studio", "Zoom"}}.to_json()),
              "{\"applications\":[\"OBS Studio\",\"Zoom\"]}");
    // An empty list is not the same as no list: it keeps the object and its key, where a default
    // reply is null.
    EXPECT_EQ(orlu::app::BriefingReply{std::vector<std::string>{}}.to_json(),
              "{\"applications\":[]}");
}

// An unknown command must still get an answer, and a failed one; call() itself reports a command
// that stays unanswered.
TEST(InvokeHandler, LeavesOtherCommandsToTheFramework) {
    Shell shell;
    const auto answer = call(shell, EXAM_PAGE, "copy_everything");
    EXPECT_FALSE(answer.ok);
}

} // namespace
