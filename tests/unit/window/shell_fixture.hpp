#pragma once
// An application on the headless backend with the exam window open, the shell's managed state,
// its commands and services, and an integrity-events file kept in memory.

#include "unit/framework/harness.hpp"

#include <framework/dialog.hpp>
#include <framework/global_shortcut.hpp>
#include <framework/headless.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <orlu/app/briefing.hpp>
#include <orlu/app/events.hpp>
#include <orlu/app/global_shortcuts.hpp>
#include <orlu/app/page_watch.hpp>
#include <orlu/app/session.hpp>
#include <orlu/app/window.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlu::testing {

inline constexpr std::string_view WEB_APP = "exams.kestrova.example";
inline constexpr std::string_view PAGE_SCRIPT = "/* the page script */";

// Every line the writer appends.
class MemoryEventsFile final : public app::EventsFile {
public:
    struct Lines {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    explicit MemoryEventsFile(std::shared_ptr<Lines> lines) : m_lines(std::move(lines)) {}
    Result<void> append(std::string_view bytes) override {
        std::lock_guard guard(m_lines->lock);
        m_lines->lines.emplace_back(bytes);
        return {};
    }

private:
    std::shared_ptr<Lines> m_lines;
};

using framework::testing::ProcessRecorder;

class Shell {
public:
    struct Options {
        app::ExamWindowMode mode = app::ExamWindowMode::Plain;
        bool create_window = true;
        std::function<void(const framework::App&)> before_window;
    };

    Shell() : Shell(Options{}) {}
    explicit Shell(Options options)
        : backend(std::make_shared<framework::headless::Backend>()),
          m_lines(std::make_shared<MemoryEventsFile::Lines>()),
          events(std::make_unique<MemoryEventsFile>(m_lines)),
          config(config_for(WEB_APP, "api.kestrova.example")) {
        framework::Builder builder;
        builder.manage(app::SessionState{});
        builder.manage(app::PageWatch{});
        builder.manage(config);
        builder.manage(events);
        builder.service(framework::message_dialog_service());
        builder.service(framework::global_shortcut_service(app::on_leave_shortcut));
        builder.invoke_handler(app::invoke_handler);
        builder.setup([this, options](framework::App& running) -> orlu::Result<void> {
            // Every page may call every command here: the permissions are tested elsewhere.
            framework::CapabilityBuilder all("test-pages");
            all.window("exam").local(true);
            all.remote("https://exams.kestrova.example/*").remote("https://accounts.google.com/*");
            all.permission("allow-everything");
            ORLU_TRY(running.add_capability(std::move(all)));
            if (options.before_window)
                options.before_window(running);
            if (!options.create_window)
                return {};
            auto window = app::create_exam_window(running, config, ShellOptions{}, options.mode,
                                                  std::string(PAGE_SCRIPT), events);
            if (!window)
                return window.error();
            return {};
        });
        framework::Context context;
        context.identity = {"Kestrova Lockway", "com.kestrova.orlu", "1.0.2"};
        context.permissions.add_app_permissions({framework::Permission{
            "allow-everything",
            std::nullopt,
            {"briefing", "report_blocked", "request_exit", "start_sitting", "try_again"},
            {}}});
        auto built = builder.build(std::move(context), backend);
        if (!built)
            throw std::runtime_error(built.error().text);
        application.emplace(*built);
        application->run([](const framework::App&, framework::RunEvent&) {});
        backend->pump();
    }

    // A page watch this test armed keeps its thread, and the thread its application handle, after
    // the test: it may wake during a later test whose clock lets the 30 s pass at once. Disarmed,
    // it does nothing then; and with the loop ended, no late task can be queued where it would hold
    // the application in the application's own queue for ever.
    ~Shell() {
        if (!application)
            return;
        watch().disarm();
        if (!backend->ended()) {
            application->exit(0);
            EXPECT_TRUE(backend->pump_until([&] { return backend->ended(); }))
                << "the loop ends after an exit request";
        }
    }
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    framework::headless::Window& window() {
        framework::headless::Window* found = backend->window("exam");
        if (found == nullptr)
            throw std::runtime_error("no exam window");
        return *found;
    }

    // Answers the open leave dialog with Stay and waits for the answer to arrive, so that the
    // process-wide dialog flag is clear for the next test.
    void stay() {
        if (backend->answer_dialog(false))
            application->state<framework::MessageDialogService>().wait_for_answers();
        backend->pump();
    }

    app::SessionState& session() { return application->state<app::SessionState>(); }
    app::PageWatch& watch() { return application->state<app::PageWatch>(); }

    // The "event" object of every line written so far.
    std::vector<nlohmann::json> written() {
        std::lock_guard guard(m_lines->lock);
        std::vector<nlohmann::json> out;
        for (const std::string& line : m_lines->lines)
            out.push_back(nlohmann::json::parse(line).at("event"));
        return out;
    }

    ProcessRecorder process;
    std::shared_ptr<framework::headless::Backend> backend;

private:
    std::shared_ptr<MemoryEventsFile::Lines> m_lines;

public:
    app::EventsWriter events;
    Config config;
    std::optional<framework::App> application;
};

inline std::string start_url() {
    return "https://exams.kestrova.example/certifications/";
}

} // namespace orlu::testing
