// The candidate's roads through the whole shell, in-process on the headless backend: start-up and
// its refusals, the briefing and beginning the sitting, the tick, and the ways out.

#include "orlu/app/global_shortcuts.hpp"
#include "orlu/app/log_file.hpp"
#include "orlu/core/lockdown.hpp"
#include "unit/roads/shell_harness.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace orlu;
using namespace orlu::testing;
using namespace std::chrono_literals;

namespace {

// Compares whole elements, so the caller gives the full text; any_contains below is for a part of
// one.
bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool any_contains(const std::vector<std::string>& list, std::string_view part) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// Joins the sources in order with nothing between them, so one find covers whatever script carries
// the text.
std::string init_scripts(framework::headless::Window& window) {
    std::string all;
    for (const auto& script : window.options().init_scripts)
        all += script.source;
    return all;
}

// Starts the briefing road with a Win32 handle on the exam window, as the Windows build has.
void start_briefing_road(ShellRun& run) {
    run.options.lockdown = true;
    // The briefing holds the sitting back until "start_sitting". That leaves time to set the
    // handle, which needs the window that start() creates and must be there before the sitting
    // begins: without a Win32 window the start fails.
    run.options.briefing = true;
    run.start();
    run.exam().set_native_handle({framework::NativeHandle::Kind::Win32, 0x1234});
}

// A failed ASSERT returns from this helper only; the calling test goes on with the failure
// recorded.
void begin_from_the_briefing(ShellRun& run) {
    start_briefing_road(run);
    auto answer = run.invoke(LOCAL_PAGE, "start_sitting");
    ASSERT_TRUE(answer && answer->ok);
}

// The lines of this run's "orlu.log", each without its line feed.
std::vector<std::string> log_file_lines(const ShellRun& run) {
    // A file that doesn't exist reads as an empty list, so a test that expects a line to be absent
    // must also prove that something was written.
    std::ifstream in(run.log_folder() / std::string(app::LOG_FILE_NAME));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Starts the shell on the process's real logger (its sink writes the log file), with `filter` as
// ORLU_LOG or, without one, the built-in filter; then the exam page posts a message that is not a
// call, which the framework drops with a warning.
void post_a_message_that_is_not_a_call(ShellRun& run, const char* filter) {
    // The variable is settled before the logger is installed. Unsetting it clears a value
    // inherited from the shell that runs the tests, which would otherwise stand in for the
    // built-in filter.
    if (filter == nullptr)
        ::unsetenv("ORLU_LOG");
    else
        ::setenv("ORLU_LOG", filter, 1);
    // The run was constructed earlier, so XDG_DATA_HOME already names its private folder by now.
    app::install_logger();
    run.options.lockdown = false;
    run.start();
    // The headless window hands the message to the framework at once, on this thread.
    run.exam().send_ipc_text("{not json", LOCAL_PAGE);
}

// True when `line` is "[YYYY-MM-DDTHH:MM:SSZ " followed by `rest`, as the shell writes its lines.
bool stamped_line(std::string_view line, std::string_view rest) {
    // A 'd' stands for one digit and every other character for itself; the literal letters T and Z
    // are capitals, so they can't be mistaken for it.
    constexpr std::string_view stamp = "[dddd-dd-ddTdd:dd:ddZ ";
    // The lengths must add up exactly: the stamp takes 22 characters and `rest` the remainder, so
    // nothing can stand between or around them. This also keeps line[i] in range in the loop.
    if (line.size() != stamp.size() + rest.size() || !line.ends_with(rest))
        return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // Only the shape is checked, not the calendar: a month of 99 would fit.
        const bool fits = stamp[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == stamp[i];
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

TEST(LogFile, AFrameworkWarningIsWrittenInTheShellsLineFormat) {
    ShellRun run;
    post_a_message_that_is_not_a_call(run, nullptr);
    std::string file;
    int warnings = 0;
    for (const auto& line : log_file_lines(run)) {
        file += line + "\n";
        // The whole line must match, level and target included, so the warning in another format
        // isn't counted.
        if (stamped_line(line, "WARN  framework::ipc] dropped an IPC message that is not a call"))
            ++warnings;
    }
    // Exactly one, so a line written twice fails as well as a missing one; the whole file goes
    // into the failure message.
    EXPECT_EQ(warnings, 1) << "the log file:\n" << file;
}

TEST(LogFile, TheFilterFromTheEnvironmentHoldsBackAFrameworkWarning) {
    ShellRun run;
    // "info" lets the shell's own lines through, while the entry for framework::ipc raises that
    // one target to errors, above the level of the warning.
    post_a_message_that_is_not_a_call(run, "info,framework::ipc=error");
    const auto lines = log_file_lines(run);
    // Proves first that the logger wrote to this file. With an empty file the check below would
    // pass without the filter having done anything.
    ASSERT_TRUE(any_contains(lines, "the lockdown is off (--no-lockdown)"))
        << "the shell's own lines reach the file";
    EXPECT_FALSE(any_contains(lines, "dropped an IPC message"));
}

TEST(StartUp, WithTheLockdownOffBeginsTheSittingAtOnceInAPlainWindow) {
    ShellRun run;
    run.options.lockdown = false;
    run.start();

    EXPECT_TRUE(run.log.contains("the lockdown is off (--no-lockdown)"));
    EXPECT_TRUE(run.log.contains("not launching with an API"));
    // With the lockdown off the platform isn't even asked to make one.
    EXPECT_EQ(run.platform->made, 0);
    auto& exam = run.exam();
    ASSERT_TRUE(exam.options().inner_size.has_value());
    EXPECT_EQ(exam.options().inner_size->width, 1280);
    EXPECT_EQ(exam.options().inner_size->height, 800);
    EXPECT_TRUE(contains(exam.navigations(), run.start_url()));
    EXPECT_TRUE(run.backend->registered_shortcuts().empty()) << "no Ctrl+Q without the lockdown";
    EXPECT_FALSE(app::LOCKDOWN_ENGAGED.load());
    // Going to the start page doesn't move the phase by itself.
    EXPECT_EQ(run.phase(), app::SessionPhase::Launching);
}

TEST(StartUp, RefusesAVirtualMachineOrARemoteSession) {
    struct Case {
        // No value is not taken for a virtual machine: the third case is refused for its remote
        // session only, and the last is not refused at all.
        std::optional<bool> vm;
        bool remote;
        bool refuse_vm;
        const char* refusal; // nullptr: not refused
    };
    const Case cases[] = {
        {true, false, true, "virtual-machine"},
        {true, true, true, "virtual-machine"}, // both at once name the virtual machine
        {std::nullopt, true, true, "remote-session"},
        {false, true, true, "remote-session"},
        {true, false, false, nullptr}, // not refused when the option is off
        {std::nullopt, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "none");
        // A run for each case: its destructor ends the loop and resets the shell's global flags
        // before the next case, also after `continue`.
        ShellRun run;
        run.platform->vm = c.vm;
        run.platform->remote = c.remote;
        run.options.lockdown = true;
        run.options.refuse_virtual_machine = c.refuse_vm;
        run.start();
        if (c.refusal == nullptr) {
            // The lockdown is made before the briefing, although nothing is applied until the
            // candidate continues.
            EXPECT_EQ(run.platform->made, 1);
            EXPECT_TRUE(run.log.contains("waiting for the candidate to continue"));
            continue;
        }
        EXPECT_TRUE(run.log.contains(std::string("refusing to run: ") + c.refusal));
        // In this phase leaving is already allowed, which is why request_exit below asks nothing.
        EXPECT_EQ(run.phase(), app::SessionPhase::ExitAllowed);
        EXPECT_EQ(run.platform->made, 0) << "a refused machine gets no lockdown";
        auto& exam = run.exam();
        EXPECT_EQ(exam.options().inner_size->width, 1280) << "refused windows are plain";
        // The page learns the reason from a script set at the window's creation. The quotes are
        // part of the search, so the value must be exactly the reason, as in
        // "refusal":"remote-session".
        EXPECT_NE(init_scripts(exam).find(std::string("\"refusal\":\"") + c.refusal + "\""),
                  std::string::npos);
        EXPECT_TRUE(exam.navigations().empty()) << "no start page for a refused machine";

        // Leaving needs no confirmation: Leave quits at once with 0.
        run.invoke(LOCAL_PAGE, "request_exit");
        EXPECT_TRUE(run.pump_until_ended());
        EXPECT_TRUE(run.backend->dialogs().empty());
        // Comparing the whole list also shows that the exit happened once.
        EXPECT_EQ(run.process.codes(), std::vector<int>{0});
    }
}

TEST(Briefing, ListsTheApplicationsThenContinueBeginsTheLockedSitting) {
    ShellRun run;
    run.platform->journal->applications = {"OBS Studio", "TeamViewer"};
    start_briefing_road(run);

    EXPECT_TRUE(run.log.contains("waiting for the candidate to continue"));
    EXPECT_EQ(run.platform->made, 1);
    // One lockdown is made by now but not applied: the machine is left as it is while the
    // candidate reads the briefing.
    EXPECT_FALSE(contains(run.platform->journal->snapshot(), "apply"));
    EXPECT_TRUE(contains(run.exam().operations(), "set_focus()"));

    auto briefing = run.invoke(LOCAL_PAGE, "briefing");
    ASSERT_TRUE(briefing && briefing->ok);
    // The JSON library reads a list of pairs that start with a string as an object, and a list of
    // plain strings as an array. This is therefore one key holding an array of two names.
    EXPECT_EQ(briefing->value, (nlohmann::json{{"applications", {"OBS Studio", "TeamViewer"}}}));

    auto started = run.invoke(LOCAL_PAGE, "start_sitting");
    ASSERT_TRUE(started && started->ok);

    // The seven framing operations, in order, before the lockdown is applied.
    const auto& operations = run.exam().operations();
    const std::vector<std::string> framing = {"set_decorations(false)", "set_resizable(false)",
                                              "set_minimizable(false)", "set_maximizable(false)",
                                              "set_closable(false)",    "set_always_on_top(true)",
                                              "set_fullscreen(true)"};
    // std::search wants the seven side by side: another operation among them fails the test, while
    // earlier ones such as set_focus() may come before them.
    auto first = std::search(operations.begin(), operations.end(), framing.begin(), framing.end());
    EXPECT_NE(first, operations.end()) << "framing in order";

    EXPECT_TRUE(contains(run.platform->journal->snapshot(), "apply"));
    EXPECT_TRUE(app::LOCKDOWN_ENGAGED.load());
    // The expected text is built from a fresh report with each Windows measure marked as applied,
    // then compared as JSON text with the logged line.
    auto report = fresh_report();
    for (auto measure : WINDOWS_MEASURES)
        report.measures.insert_or_assign(measure, Outcome::applied());
    EXPECT_TRUE(run.log.contains("lockdown applied: " + report_json(report)));
    EXPECT_TRUE(run.log.contains("not launching with an API"));
    EXPECT_EQ(run.backend->registered_shortcuts().size(), 1u);
    EXPECT_TRUE(contains(run.exam().navigations(), run.start_url()));

    // After Continue the briefing answers null: nothing waits any more.
    auto late = run.invoke(LOCAL_PAGE, "briefing");
    ASSERT_TRUE(late && late->ok);
    EXPECT_TRUE(late->value.is_null());
}

TEST(Tick, WritesTheLockdownsEventsInOrderOncePerInterval) {
    ShellRun run;
    begin_from_the_briefing(run);
    {
        // The guard's block ends before the loop is pumped, so whatever takes this lock during the
        // tick doesn't find it held by the test.
        std::lock_guard guard(run.platform->journal->lock);
        run.platform->journal->next_tick_events = {
            IntegrityEvent{event::FocusLost{.application = "notepad.exe"}},
            IntegrityEvent{event::InjectedInput{}},
            IntegrityEvent{event::DisplayCountChanged{.count = 2}},
        };
    }
    // Taken before the tick, because the counter belongs to the process and only its growth says
    // anything about this run.
    const auto heartbeat = app::MAIN_THREAD_HEARTBEAT.load();
    // The tick thread sleeps; a second later it posts its task.
    ASSERT_TRUE(run.wait_for_tick_asleep());
    run.clock.advance(1s);
    // Advancing the clock wakes the tick thread, but the task it posts runs on this thread, while
    // the loop is pumped.
    ASSERT_TRUE(run.backend->pump_until([&] { return run.platform->journal->count("tick") >= 1; }))
        << "sleepers " << run.clock.sleepers() << " heartbeat " << app::MAIN_THREAD_HEARTBEAT.load()
        << " slot empty " << app::LockdownSlot::empty();
    EXPECT_GT(app::MAIN_THREAD_HEARTBEAT.load(), heartbeat);
    EXPECT_EQ(run.event_kinds(),
              (std::vector<std::string>{"focus_lost", "injected_input", "display_count_changed"}));
}

TEST(Tick, AClockSetForwardIsRecordedAsShellPaused) {
    ShellRun run;
    begin_from_the_briefing(run);
    ASSERT_TRUE(run.wait_for_tick_asleep());
    // The wall clock moves 3600 s here and 1 s with the advance below. Of the 3601 s that seem to
    // have passed, the interval of 1 s is taken off, which leaves the 3600 expected in the event.
    run.clock.shift_wall(3600s);
    run.clock.advance(1s);
    ASSERT_TRUE(run.backend->pump_until([&] { return !run.event_lines().empty(); }));
    const auto line = nlohmann::json::parse(run.event_lines().front());
    EXPECT_EQ(line["event"], (nlohmann::json{{"kind", "shell_paused"}, {"seconds", 3600}}));
}

TEST(Leave, ConfirmedRestoresTheMachineThenQuitsWithZero) {
    ShellRun run;
    begin_from_the_briefing(run);
    run.invoke(run.start_url(), "request_exit");

    const auto dialogs = run.backend->dialogs();
    // Must stop the test on failure, since dialogs[0] is read next.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].options.title, "Leave the Kestrova Lockway?");
    EXPECT_EQ(dialogs[0].options.message,
              "You can come back by opening the Kestrova Lockway again. If your exam has started, "
              "it keeps running while you're away, and your proctor lets you back in.");
    EXPECT_EQ(dialogs[0].options.ok_label, "Leave");
    EXPECT_EQ(dialogs[0].options.cancel_label, std::optional<std::string>("Stay"));
    ASSERT_TRUE(dialogs[0].options.parent.has_value());
    // The handle that start_briefing_road set: the dialog belongs to the exam window.
    EXPECT_EQ(dialogs[0].options.parent->value, 0x1234u);

    ASSERT_TRUE(run.backend->answer_dialog(true));
    ASSERT_TRUE(run.pump_until_ended());
    // The answer's thread is not left running past the test.
    run.app->state<framework::MessageDialogService>().wait_for_answers();
    // One covers two failures: a machine never restored, and a second restore that still found
    // something to undo.
    EXPECT_EQ(run.platform->journal->restores_that_did_something, 1);
    EXPECT_FALSE(app::LOCKDOWN_ENGAGED.load());
    // begin_quitting is refused from any phase but ExitAllowed, so ending here shows that the
    // confirmed answer allowed the exit first.
    EXPECT_EQ(run.phase(), app::SessionPhase::Quitting);
    EXPECT_EQ(run.process.codes(), std::vector<int>{0});
}

TEST(SessionEnd, RestoresTheMachineBeforeTheProcessEnds) {
    ShellRun run;
    begin_from_the_briefing(run);
    // Without this, the last check would also pass if the lockdown had never been engaged.
    ASSERT_TRUE(app::LOCKDOWN_ENGAGED.load());
    // Inside the platform's message: nothing may be left for a later task.
    run.backend->end_session();
    // Checked with no pump in between, so a restore that was merely posted to the loop would fail
    // here.
    EXPECT_EQ(run.platform->journal->restores_that_did_something, 1);
    EXPECT_FALSE(app::LOCKDOWN_ENGAGED.load());
}

TEST(Leave, StayChangesNothingAndALaterRequestAsksAgain) {
    ShellRun run;
    begin_from_the_briefing(run);
    run.invoke(run.start_url(), "request_exit");
    ASSERT_TRUE(run.backend->answer_dialog(false));
    run.app->state<framework::MessageDialogService>().wait_for_answers();
    // Pumped after the answer's thread has finished, so that a task it posted has run before the
    // checks.
    run.backend->pump();
    EXPECT_EQ(run.phase(), app::SessionPhase::Launching);
    EXPECT_FALSE(app::LEAVE_DIALOG_OPEN.load());
    EXPECT_TRUE(app::LOCKDOWN_ENGAGED.load());

    run.invoke(run.start_url(), "request_exit");
    // One is open but two are listed, because dialogs() keeps the answered one.
    EXPECT_EQ(run.backend->open_dialogs(), 1u);
    EXPECT_EQ(run.backend->dialogs().size(), 2u);
}

TEST(Leave, TwoQuickRequestsShowOneDialog) {
    ShellRun run;
    begin_from_the_briefing(run);
    run.invoke(run.start_url(), "request_exit");
    // The shortcut and the page's command are separate ways to ask, and both must respect the
    // dialog already open.
    run.backend->press(app::LEAVE_SHORTCUT); // Ctrl+Q while the dialog is open
    run.invoke(run.start_url(), "request_exit");
    EXPECT_EQ(run.backend->dialogs().size(), 1u);
}

TEST(Leave, ACloseRequestIsPreventedAndAsks) {
    ShellRun run;
    begin_from_the_briefing(run);
    run.exam().request_close();
    run.backend->pump();
    // Asked of the backend directly, because exam() throws when the window is gone.
    EXPECT_NE(run.backend->window("exam"), nullptr) << "the window stays";
    EXPECT_EQ(run.backend->open_dialogs(), 1u);
}

TEST(Leave, AfterAnOutdatedAnswerQuitsWithoutADialog) {
    ShellRun run;
    begin_from_the_briefing(run);
    app::show_outdated(*run.app);
    EXPECT_EQ(run.phase(), app::SessionPhase::ExitAllowed);
    // Only the end of the address is given, as the local origin stands before it.
    EXPECT_TRUE(any_contains(run.exam().navigations(), "/index.html?refusal=outdated"));
    EXPECT_TRUE(app::LOCKDOWN_ENGAGED.load()) << "the lockdown stays until the candidate leaves";

    run.invoke(LOCAL_PAGE + "?refusal=outdated", "request_exit");
    ASSERT_TRUE(run.pump_until_ended());
    EXPECT_TRUE(run.backend->dialogs().empty());
    // Leaving without a dialog still restores the machine.
    EXPECT_EQ(run.platform->journal->restores_that_did_something, 1);
    EXPECT_EQ(run.process.codes(), std::vector<int>{0});
}

TEST(Leave, QuittingIgnoresFurtherRequests) {
    ShellRun run;
    begin_from_the_briefing(run);
    (void)run.app->state<app::SessionState>().allow_exit();
    // An empty result means the move succeeded. Only the state moves: nobody has told the loop to
    // exit, so the requests below reach a shell that is quitting but still running.
    ASSERT_FALSE(run.app->state<app::SessionState>().begin_quitting().has_value());
    run.exam().request_close();
    run.invoke(run.start_url(), "request_exit");
    run.backend->pump();
    EXPECT_TRUE(run.backend->dialogs().empty());
    // A further request must not end the loop itself either.
    EXPECT_FALSE(run.backend->ended());
    EXPECT_NE(run.backend->window("exam"), nullptr);
}

TEST(StartUp, AFailureOfBeginningTheSittingEndsTheProgramWith101) {
    ShellRun run;
    run.options.lockdown = true;
    run.options.briefing = false; // begins at once, on a window that isn't a Win32 window
    // The sitting begins inside start(), before a test could set a Win32 handle on the window.
    run.start();
    EXPECT_TRUE(contains(run.log.lines(), "ERROR framework::app] Failed to setup app: the exam "
                                          "window isn't a Win32 window\n"));
    EXPECT_EQ(run.process.codes(), std::vector<int>{101});
}

TEST(Briefing, WithoutAPreparedLockdownTheSittingGoesOnUnlocked) {
    ShellRun run;
    // Replaces the platform that the ShellRun constructor installed, so it must come after that
    // and before the start.
    app::install_lockdown_platform(nullptr); // the Linux build has no lockdown of its own
    start_briefing_road(run);
    auto started = run.invoke(LOCAL_PAGE, "start_sitting");
    ASSERT_TRUE(started && started->ok);
    EXPECT_TRUE(run.log.contains("the lockdown is off: none was prepared"));
    EXPECT_FALSE(app::LOCKDOWN_ENGAGED.load());
    EXPECT_TRUE(run.wait_for_tick_asleep()) << "the tick thread runs all the same";
    // The shortcut follows the option that asks for the lockdown, not whether one is engaged.
    EXPECT_EQ(run.backend->registered_shortcuts().size(), 1u);
    EXPECT_TRUE(contains(run.exam().navigations(), run.start_url()));
}

TEST(Briefing, ContinueStartsTheLauncherWhenAnApiIsConfigured) {
    ShellRun run;
    // Loopback, a port nothing listens on: the attempt fails at once and the launcher waits.
    run.config.api_url = parse_url("https://127.0.0.1:9/graphql");
    // The launcher never ends: one of an earlier run in this process may still wait.
    const int waiting = run.clock.sleeping("orlu-launcher");
    begin_from_the_briefing(run);
    EXPECT_TRUE(run.log.contains("launching with https://127.0.0.1:9/graphql"));
    // Counts from the launchers already asleep: with two left from earlier runs, it waits for
    // three.
    EXPECT_TRUE(run.clock.wait_for_named("orlu-launcher", waiting + 1))
        << "the launcher waits to retry";
}
