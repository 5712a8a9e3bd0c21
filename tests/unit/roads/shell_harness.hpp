#pragma once
// The whole shell on the headless backend, with a recording lockdown platform, a stepped clock and
// a private log folder: what the tests of the candidate's roads start from. The shell's threads
// (tick, watchdog, page watch) outlive a run, so every test runs in a process of its own.

#include "fakes/log_capture.hpp"
#include "fakes/stepped_clock.hpp"
#include "fakes/test_lockdown.hpp"
#include "orlu/app/exit.hpp"
#include "orlu/app/lib.hpp"
#include "orlu/app/lockdown_platform.hpp"
#include "orlu/app/lockdown_slot.hpp"
#include "orlu/app/package.hpp"
#include "orlu/app/session.hpp"
#include "orlu/app/shell.hpp"
#include "unit/framework/harness.hpp"

#include <cstdlib>
#include <filesystem>
#include <framework/framework.hpp>
#include <framework/headless.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orlu::testing {

class TestPlatform final : public app::LockdownPlatform {
public:
    std::optional<bool> vm = false;
    bool remote = false;
    std::shared_ptr<LockdownJournal> journal = std::make_shared<LockdownJournal>();
    int made = 0;

    std::optional<bool> virtual_machine() override { return vm; }
    bool remote_session() override { return remote; }
    std::unique_ptr<Lockdown> make_lockdown(bool) override {
        ++made;
        return std::make_unique<TestLockdown>(journal);
    }
};

// The exam window's pages as the tests name them.
inline const std::string LOCAL_PAGE = std::string(framework::LOCAL_HTTP_ORIGIN) + "/index.html";

class ShellRun {
public:
    ShellRun()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("orlu-roads-" + std::to_string(::getpid()) + "-" + std::to_string(++s_runs))),
          clock(SteppedClock::install()) {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ::setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
        app::install_lockdown_platform(platform);
        app::LockdownSlot::clear();
        app::LOCKDOWN_ENGAGED = false;
        app::LEAVE_DIALOG_OPEN = false;
        app::WEB_VIEW_GONE = false;
        framework::headless::Backend::Options backend_options;
        backend_options.local_app_data = m_folder;
        backend = std::make_shared<framework::headless::Backend>(backend_options);
        // No launcher unless a test asks for one: the built-in API host is not on this machine.
        config.api_url.reset();
        options = built_in_options();
    }

    ~ShellRun() {
        app::LOCKDOWN_ENGAGED = false;
        if (app && !backend->ended()) {
            app->exit(0);
            EXPECT_TRUE(pump_until_ended()) << "the loop ends after an exit request";
        }
        end_tick_thread();
        app::LockdownSlot::clear();
        app::install_lockdown_platform(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Builds and runs the shell with `options`; the start-up hook runs before this returns.
    void start() {
        framework::Builder builder;
        app::register_shell(builder, config, options);
        auto built = builder.build(app::framework_context(app::create_context()), backend);
        ASSERT_TRUE(built) << built.error().text;
        app.emplace(built.value());
        app->run(app::on_run_event);
    }

    framework::headless::Window& exam() {
        auto* window = backend->window("exam");
        if (window == nullptr) {
            std::string lines;
            for (const auto& line : log.lines())
                lines += line;
            ADD_FAILURE() << "no exam window (loop ended: " << backend->ended()
                          << ", windows created: " << backend->windows_created()
                          << ", exits: " << process.codes().size() << "); the log:\n"
                          << lines;
            throw std::runtime_error("no exam window");
        }
        return *window;
    }

    [[nodiscard]] std::string start_url() const { return std::string(config.start_url.get_href()); }

    app::SessionPhase phase() const { return app->state<app::SessionState>().phase(); }

    // Calls a command from a page and pumps until it is answered. A command that ends the run
    // (request_exit once leaving is allowed) may take the window, and its answers, with it.
    std::optional<framework::headless::IpcAnswer>
    invoke(const std::string& page, const std::string& command,
           nlohmann::json args = nlohmann::json::object()) {
        const auto id = exam().invoke(page, command, std::move(args));
        auto answer = exam().answer(id);
        if (!answer)
            backend->pump_until([&] {
                auto* window = backend->window("exam");
                if (window != nullptr)
                    answer = window->answer(id);
                return window == nullptr || answer.has_value();
            });
        return answer;
    }

    std::filesystem::path log_folder() const { return m_folder / "com.kestrova.orlu" / "logs"; }

    std::vector<std::string> event_lines() const {
        std::ifstream in(log_folder() / "integrity-events.jsonl");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The event kinds in the file, in order.
    std::vector<std::string> event_kinds() const {
        std::vector<std::string> kinds;
        for (const auto& line : event_lines())
            kinds.push_back(nlohmann::json::parse(line)["event"]["kind"].get<std::string>());
        return kinds;
    }

    // Waits until this run's tick thread sleeps in the clock.
    bool wait_for_tick_asleep() { return clock.wait_for_named("orlu-tick", 1); }

    // Whether the run began a sitting with the lockdown asked for: that starts the tick thread.
    bool started_tick() const {
        for (const auto& message : log.messages())
            if (message.rfind("lockdown applied: ", 0) == 0 ||
                message == "the lockdown is off: none was prepared")
                return true;
        return false;
    }

    // With the loop gone, the run's tick thread ends at its next wake: wait until it sleeps (it
    // may start late) and wake it, so that it does not sleep on into a later test run in the same
    // process, which expects one tick thread asleep.
    void end_tick_thread() {
        using namespace std::chrono_literals;
        if (!started_tick())
            return;
        EXPECT_TRUE(clock.wait_for_named("orlu-tick", 1)) << "the tick thread sleeps";
        for (int round = 0; round < 5 && !clock.wait_for_named("orlu-tick", 0, 0ms); ++round) {
            clock.advance(1s);
            (void)clock.wait_for_named("orlu-tick", 0, 2s);
        }
        EXPECT_TRUE(clock.wait_for_named("orlu-tick", 0, 0ms)) << "the tick thread ended";
    }

    // Pumps the loop until it ends (for at most a few seconds): the exit roads end it.
    bool pump_until_ended() {
        return backend->pump_until([&] { return backend->ended(); });
    }

    LogCapture log{"trace"};
    framework::testing::ProcessRecorder process;
    std::shared_ptr<TestPlatform> platform = std::make_shared<TestPlatform>();
    std::shared_ptr<framework::headless::Backend> backend;
    std::optional<framework::App> app;
    Config config = built_in_config();
    ShellOptions options;

private:
    static inline int s_runs = 0;
    std::filesystem::path m_folder;

public:
    SteppedClock& clock;
};

} // namespace orlu::testing
