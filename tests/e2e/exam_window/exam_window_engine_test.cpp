// The exam window on the platform's real web engine, with the real page script and the real
// permission table: pages from a loopback server stand in for the maker's web application.
#include "loopback_server.hpp"
#include "orlu/base/process.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <framework/app.hpp>
#include <framework/gtk.hpp>
#include <gtest/gtest.h>
#include <mutex>
#include <orlu/app/briefing.hpp>
#include <orlu/app/events.hpp>
#include <orlu/app/package.hpp>
#include <orlu/app/page_script.hpp>
#include <orlu/app/page_watch.hpp>
#include <orlu/app/session.hpp>
#include <orlu/app/window.hpp>
#include <thread>

namespace {

using namespace std::chrono_literals;
using gtk_backend_test::LoopbackServer;

// Keeps each append in memory instead of on disk. The events writer takes ownership of the object,
// so the lines and their lock are static: the test can still read them without a pointer to the
// instance.
class MemoryEventsFile final : public orlu::app::EventsFile {
public:
    orlu::Result<void> append(std::string_view bytes) override {
        std::lock_guard guard(lock);
        lines.emplace_back(bytes);
        return {};
    }
    static inline std::mutex lock;
    static inline std::vector<std::string> lines;
};

// Bounded: polls `done` every 50 ms for at most `limit`.
template <typename Predicate>
bool wait_for(Predicate done, std::chrono::milliseconds limit = 20s) {
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return done();
}

// What the page and the frame saw: the shell's interface or not.
constexpr char SEEN_SCRIPT[] =
    "fetch('/seen/' + WHERE + '-' + typeof window.KestrovaLockway + '-' + "
    "(window.KestrovaLockway ? KestrovaLockway.version : 'none'));";

// Puts the quoted name in place of WHERE, so "main" makes the page fetch '/seen/main-object-1.0.2'
// when the shell's interface is there, and '/seen/main-undefined-none' when it is not. The script
// stands in the head, ahead of whatever the body holds.
std::string page_with(const std::string& where, const std::string& body) {
    std::string script = SEEN_SCRIPT;
    script.replace(script.find("WHERE"), 5, "'" + where + "'");
    return "<!doctype html><html><head><script>" + script + "</script></head><body>" + body +
           "</body></html>";
}

// The server's request log is the witness for what page and frame saw, the recorded IPC calls are
// the witness for the local page, and the events file shows which report was let through.
TEST(ExamWindowOnTheEngine,
     RunsThePageScriptFirstInTheMainFrameOnlyAndKeepsLocalPagesFromReporting) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    LoopbackServer server;
    // Once parsed, the page tells whether the script ran to its end here too: the Leave button
    // and the quiet text fields.
    server.serve_page("/certifications/main",
                      page_with("main",
                                "<iframe src=\"/certifications/frame\"></iframe><script>"
                                "addEventListener('load', () => fetch('/seen/parsed-' + "
                                "!!document.querySelector('orlu-leave') + '-' + "
                                "document.documentElement.getAttribute('spellcheck')));</script>"));
    server.serve_page("/certifications/frame", page_with("frame", "frame"));
    const std::string host = server.origin().substr(std::string("http://").size());

    orlu::Config config = orlu::config_for(host, "api.kestrova.example");
    // The loopback server speaks plain HTTP, so its entry must be marked as not secure for the
    // exam page to be let in.
    config.frontend.hosts = {orlu::FrontendHost{.host = host, .secure = false}};
    config.start_url = *orlu::parse_url(server.url("/certifications/main"));
    const std::string script =
        orlu::app::page_script(orlu::app::page_settings(config, std::nullopt, std::nullopt));

    std::atomic<int> exit_code{-1};
    const auto previous_exit = orlu::process::set_exit_hook([&](int code) { exit_code = code; });

    std::mutex calls_lock;
    std::vector<std::string> calls; // "command page"
    orlu::app::EventsWriter events(std::make_unique<MemoryEventsFile>());
    framework::Builder builder;
    builder.manage(orlu::app::SessionState{});
    builder.manage(orlu::app::PageWatch{});
    builder.manage(config);
    builder.manage(events);
    builder.invoke_handler([&](framework::Invoke& invoke) {
        {
            // The lock ends with this block, before the shell's own handler runs, so the scenario
            // can go on polling the list while a call is handled.
            std::lock_guard guard(calls_lock);
            calls.push_back(invoke.command() + " " + invoke.page_url());
        }
        return orlu::app::invoke_handler(invoke);
    });
    // Searching backwards from position 0 can match only at the start, so the prefix "briefing "
    // plus an origin counts calls of that command from that origin's pages.
    auto count = [&](const std::string& prefix) {
        std::lock_guard guard(calls_lock);
        std::size_t n = 0;
        for (const std::string& call : calls)
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    };
    auto saw = [&](const std::string& prefix) { return count(prefix) > 0; };

    std::thread scenario;
    // Written by the scenario thread and read after it has been joined, so plain bools are enough.
    bool main_first = false, frame_without = false, local_briefed = false;
    builder.setup([&](framework::App& app) -> orlu::Result<void> {
        ORLU_TRY(orlu::app::add_page_capabilities(app));
        auto window = orlu::app::create_exam_window(
            app, config, orlu::ShellOptions{}, orlu::app::ExamWindowMode::Plain, script, events);
        if (!window)
            return window.error();
        // The application and window handles are copied into the thread. The rest is held by
        // reference, which works because this function joins the thread before those locals end.
        scenario = std::thread([app, window = *window, &server, &main_first, &frame_without,
                                &local_briefed, &saw, &count] {
            const std::string local = std::string(app.backend().local_origin());
            // The local page asks for the briefing as soon as it has loaded.
            local_briefed = wait_for([&] { return saw("briefing " + local); });
            // A local page may not report a blocked action: the framework refuses the call. Once
            // it is answered, the page asks for the briefing again.
            (void)window.eval("window.__FRAMEWORK_BRIDGE__.invoke('report_blocked', "
                              "{action: 'print'}).catch(() => {}).finally(() => "
                              "window.__FRAMEWORK_BRIDGE__.invoke('briefing'));");
            wait_for([&] { return count("briefing " + local) >= 2; });

            (void)window.navigate(server.url("/certifications/main"));
            // Needs both an object under the interface's name and its version at the moment the
            // page's first script runs; a page script that came later would give "undefined-none".
            main_first = wait_for([&] { return server.was_requested("/seen/main-object-1.0.2"); });
            frame_without =
                wait_for([&] { return server.was_requested("/seen/frame-undefined-none"); });
            // "true" stands for a Leave element found in the document and "false" for the
            // spellcheck attribute's text.
            wait_for([&] { return server.was_requested("/seen/parsed-true-false"); });
            // The exam page may: its report is written.
            (void)window.eval("window.__FRAMEWORK_BRIDGE__.invoke('report_blocked', "
                              "{action: 'save'});");
            // The result is not looked at here: if the report never comes, the count of lines
            // after the run fails.
            wait_for([&] {
                std::lock_guard guard(MemoryEventsFile::lock);
                for (const auto& line : MemoryEventsFile::lines)
                    if (line.find("\"action\":\"save\"") != std::string::npos)
                        return true;
                return false;
            });
            app.exit(0);
        });
        return {};
    });

    auto backend = framework::gtk::make_backend();
    ASSERT_TRUE(backend) << backend.error().text;
    auto app = builder.build(orlu::app::framework_context(orlu::app::create_context()),
                             std::shared_ptr<framework::Backend>(std::move(*backend)));
    ASSERT_TRUE(app) << app.error().text;
    app->run([](const framework::App&, framework::RunEvent&) {});
    // When the set-up fails before the thread starts there is nothing to join.
    if (scenario.joinable())
        scenario.join();
    // Puts the earlier hook back, since this one refers to a local variable.
    orlu::process::set_exit_hook(previous_exit);

    EXPECT_TRUE(local_briefed) << "the local page never asked for the briefing";
    EXPECT_TRUE(main_first) << "the exam page's own script ran before the page script";
    EXPECT_TRUE(frame_without) << "the frame's script did not run, or saw the page script";
    EXPECT_FALSE(server.was_requested("/seen/frame-object-1.0.2"));
    EXPECT_TRUE(server.was_requested("/seen/parsed-true-false"))
        << "the page script stopped before the Leave button on this engine";
    std::lock_guard guard(MemoryEventsFile::lock);
    // One line means the local page's 'print' report left no trace, because it would have been
    // written before the 'save' one.
    ASSERT_EQ(MemoryEventsFile::lines.size(), 1U);
    EXPECT_NE(MemoryEventsFile::lines[0].find("\"action\":\"save\""), std::string::npos);
}

} // namespace
