// The GTK backend with the real engine, under X: each test runs a small framework application
// whose pages come from a loopback server or the local origin.
#include "app_harness.hpp"
#include "framework/app.hpp"
#include "framework/engine.hpp"
#include "framework/origins.hpp"
#include "loopback_server.hpp"

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace gtk_backend_test {

// X11's headers define names that clash with GoogleTest's, so the lookup lives apart.
unsigned long x11_window_id(std::uintptr_t gtk_window);

namespace {

using framework::App;
using framework::WebviewUrl;
using framework::WebviewWindowBuilder;
using orlu::Result;

// Pages tell the test what they saw through this command.
constexpr char report_function[] =
    "function report(text) { return window.__FRAMEWORK_BRIDGE__.invoke('report', {text: "
    "String(text)}); }";

// Drops the window handle and passes on only success or the error, which is the shape the set-up
// hook returns. Tests that need the window later look it up by its label.
Result<void> open(WebviewWindowBuilder& builder) {
    auto window = builder.build();
    if (!window) {
        return window.error();
    }
    return {};
}

// Lets a chain of builder calls on a temporary be passed straight in. Inside, the named parameter
// is an lvalue, so this calls the overload above and not itself.
Result<void> open(WebviewWindowBuilder&& builder) {
    return open(builder);
}

// The body goes in as it is, without escaping, so tests can pass markup and scripts. The charset
// line makes the engine read the bytes as UTF-8.
std::string page(const std::string& body) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"></head><body>" + body +
           "</body></html>";
}

// Each script carries its own copy of report(), so a page needs no other file. Being inline, it
// suits the server's pages; local pages have a policy that blocks inline scripts and load theirs
// from stored files.
std::string script(const std::string& code) {
    return std::string("<script>") + report_function + "\n" + code + "</script>";
}

// The server under "localhost": another origin than its own 127.0.0.1.
std::string other_origin(const LoopbackServer& server) {
    return "http://localhost:" + server.origin().substr(server.origin().rfind(':') + 1);
}

// The files of the local origin, held in a map whose keys begin with a slash, such as
// "/index.html". Tests fill it before the run starts.
class MemoryFiles final : public framework::StoredFiles {
public:
    void add(std::string path, std::string text) { m_files[std::move(path)] = std::move(text); }
    // Answers a copy of the bytes, so the caller does not depend on the map; an unknown path gives
    // nullopt, while an empty file gives an empty vector.
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
        const auto found = m_files.find(std::string(path));
        if (found == m_files.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    // Hands out views into the stored texts without copying. They hold as long as the map's
    // entries are not changed or removed.
    void entries(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit)
        const override {
        for (const auto& [path, text] : m_files) {
            visit(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        }
    }
    // Offers no hashes for inline scripts, which the test of the blocked inline script relies on.
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }

private:
    std::map<std::string, std::string> m_files;
};

// Without files the local origin gets an empty store rather than a null pointer, for tests that
// use only server pages or about:blank.
framework::Context make_context(std::shared_ptr<MemoryFiles> files = nullptr) {
    framework::Context context;
    context.identity = {"Backend Test", "com.example.gtk-backend-test", "1.0.0"};
    // Lets the local origin's pages run scripts from their own origin but not inline ones, which
    // is why their tests put the script into a file of its own.
    context.security_policy = "default-src 'self'; script-src 'self'";
    context.stored_files = files ? files : std::make_shared<MemoryFiles>();
    // Names the commands but grants them to nobody; grant() ties the permission to a window and to
    // origins. "hold" is listed too, though only a test that sets its own command handler answers
    // it.
    context.permissions.add_app_permissions({framework::Permission{
        "allow-test", std::nullopt, {"report", "echo", "fail", "hold"}, {}}});
    return context;
}

// Grants the test commands to the local pages and to the loopback server's pages.
Result<void> grant(App& app, const LoopbackServer* server) {
    framework::CapabilityBuilder capability("test");
    capability.window("main").local(true).permission("allow-test");
    if (server != nullptr) {
        capability.remote(server->origin() + "/*");
    }
    return app.add_capability(std::move(capability));
}

class GtkBackend : public testing::Test {
protected:
    // A skip in SetUp also keeps the test's body from running, so no test tries to start GTK
    // without a display.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display";
        }
    }

    // Runs `task` on the main thread and waits for it (bounded).
    static bool on_main(const App& app, std::function<void()> task) {
        // Shared between this call and the queued lambda, so the promise still exists if the wait
        // runs out before the task gets its turn.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        // The scenario thread stays in this call while the event loop runs the task, so the task
        // may use the caller's locals by reference. An ASSERT inside a task returns from that task
        // alone; the promise is still fulfilled afterwards.
        if (!app.run_on_main_thread([task = std::move(task), done] {
                task();
                done->set_value();
            })) {
            return false;
        }
        // False means the task had not finished after ten seconds, not that it was withdrawn.
        return finished.wait_for(10s) == std::future_status::ready;
    }

    // Asks `done` on the main thread until it holds or 20 s pass; answers its last answer.
    static bool main_becomes(const App& app, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool now = false;
        // Each round runs the check on the main thread and stops for one of three reasons: the
        // task could not be run, the condition holds, or the time is up. The pause between rounds
        // leaves the event loop free to bring about the change.
        while (on_main(app, [&] { now = done(); }) && !now &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return now;
    }

    // Looked up anew at each use; empty when the application has no window labelled "main".
    static std::optional<framework::WebviewWindow> main_window(const App& app) {
        return app.get_webview_window("main");
    }

    // Opens the server's `path` in the main window, with the test commands granted to the server's
    // pages, and waits for each of `reports` from the page in turn; answers the run's exit code.
    int run_server_page(const LoopbackServer& server, const std::string& path,
                        const std::vector<std::string>& reports) {
        RunSetup run;
        run.context = make_context();
        // Captures by reference are fine in these hooks, because run_app returns only after the
        // event loop has ended and the scenario has been joined.
        run.setup = [&](App& app) -> Result<void> {
            ORLU_TRY(grant(app, &server));
            return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url(path))));
        };
        run.scenario = [&](App&) {
            // The probe keeps what it has seen, so a report that came early is still found. This
            // proves that each report came, not the order in which they came.
            for (const auto& report : reports) {
                EXPECT_TRUE(probe.wait_for("page", report));
            }
        };
        return run_app(std::move(run), probe);
    }

    // Belongs to the fixture, so it is still there after run_app for the checks of what must not
    // have happened.
    Probe probe;
};

// The script sets a flag in the window it runs in. The page reads its own flag, and the frame
// reads that of its own separate window.
TEST_F(GtkBackend, RunsTheInitScriptBeforePageScriptsInTheMainFrameOnly) {
    LoopbackServer server;
    // Comparing with true turns a flag that was never set into "false", so a missing script gives
    // a report instead of silence.
    server.serve_page("/page", page(script("report('main:' + (window.__initRan === true));") +
                                    "<iframe src=\"/child\"></iframe>"));
    // The frame has the page's origin, so it can borrow the parent's bridge to report although the
    // flag it reads is its own.
    server.serve_page("/child", page("<script>parent.window.__FRAMEWORK_BRIDGE__.invoke('report', "
                                     "{text: 'child:' + (window.__initRan === true)});</script>"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/page")))
                        .initialization_script_for_main_only("window.__initRan = true;"));
    };
    run.scenario = [&](App&) {
        EXPECT_TRUE(probe.wait_for("page", "main:true"));
        EXPECT_TRUE(probe.wait_for("page", "child:false"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The wait for "child:false" would pass even if a second report said otherwise; this rules
    // that out.
    EXPECT_EQ(probe.count("page", "child:true"), 0u);
}

// The harness answers 'echo' with an object and rejects 'fail' with a text. The two reports show
// that an object reaches the page as JSON data and that the text arrives as the reason of the
// rejected promise.
TEST_F(GtkBackend, ResolvesAndRejectsIpcCalls) {
    auto files = std::make_shared<MemoryFiles>();
    files->add("/index.html", page("<script src=\"/calls.js\"></script>"));
    // Both promises have a handler for the outcome that is not expected, so a wrong result is
    // reported under another text and the wait for the right one fails.
    files->add("/calls.js", std::string(report_function) + R"JS(
window.__FRAMEWORK_BRIDGE__.invoke('echo', {text: 'hi'})
  .then(v => report('resolved:' + JSON.stringify(v)), e => report('echo rejected:' + e));
window.__FRAMEWORK_BRIDGE__.invoke('fail', {})
  .then(v => report('fail resolved'), e => report('rejected:' + e));
)JS");
    RunSetup run;
    run.context = make_context(files);
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, nullptr));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::app("index.html")));
    };
    run.scenario = [&](App&) {
        EXPECT_TRUE(probe.wait_for("page", "resolved:{\"echo\":\"hi\"}"));
        EXPECT_TRUE(probe.wait_for("page", "rejected:refused on purpose"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// A page whose calls are refused cannot report through the bridge. It tells the outcome by going
// to an address that carries the text, and the navigation handler reads it there.
TEST_F(GtkBackend, RefusesAPageWithoutCapabilitiesWithTheAclText) {
    LoopbackServer server;
    // "localhost" is another origin than the granted 127.0.0.1.
    const std::string other = other_origin(server);
    server.serve_page("/other", page(R"(<script>
window.__FRAMEWORK_BRIDGE__.invoke('report', {text: 'let in'})
  .then(() => { location.href = '/told?' + encodeURIComponent('resolved'); },
        e => { location.href = '/told?' + encodeURIComponent(e); });
</script>)"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(other + "/other"))
                        .on_navigation([this](std::string_view url) {
                            probe.add("navigation", std::string(url));
                            // Only the address was wanted, so the navigation to it is cancelled.
                            return url.find("/told?") == std::string_view::npos;
                        }));
    };
    run.scenario = [&](App&) {
        // encodeURIComponent writes each space as %20, so this is the refusal "Command report not
        // allowed by ACL" as the page received it.
        EXPECT_TRUE(probe.wait_for(
            "navigation", other + "/told?" + "Command%20report%20not%20allowed%20by%20ACL"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The refusal must also have kept the call from the command handler, not merely given the page
    // an error.
    EXPECT_EQ(probe.count("page", "let in"), 0u);
}

// The page posts straight to the engine's message handler with a well-formed call, but without the
// token that the bridge's own messages carry.
TEST_F(GtkBackend, DropsMessagesThatBypassTheBridge) {
    LoopbackServer server;
    server.serve_page("/forger", page(script(R"JS(
window.webkit.messageHandlers.framework.postMessage(
  JSON.stringify({id: 1, cmd: 'report', args: {text: 'forged'}}));
report('after');
)JS")));
    // "after" is posted through the bridge once the forged message is out, so by the time it
    // arrives the forged one has had its turn.
    EXPECT_EQ(run_server_page(server, "/forger", {"after"}), 0);
    EXPECT_EQ(probe.count("page", "forged"), 0u);
}

// If any of the replacements took hold, the bridge's next post would land in the spy's list, or
// the identity check would report "kept false".
TEST_F(GtkBackend, KeepsTheMessageHandlerOutOfThePagesReach) {
    LoopbackServer server;
    // The page tries to put a spy in the handler's place before its bridge posts, then posts
    // past the bridge itself: a text without the token, and a value that is no text.
    server.serve_page("/spy", page(script(R"JS(
var handler = window.webkit.messageHandlers.framework;
var stolen = [];
function spy(text) { stolen.push(text); return Promise.resolve(true); }
try { window.webkit = { messageHandlers: { framework: { postMessage: spy } } }; } catch (e) {}
try { Object.defineProperty(window, 'webkit', { value: {} }); } catch (e) {}
try { window.webkit.messageHandlers.framework = { postMessage: spy }; } catch (e) {}
try { handler.postMessage = spy; } catch (e) {}
report('kept ' + (window.webkit.messageHandlers.framework === handler));
Promise.all([handler.postMessage('no token'), handler.postMessage({ id: 1, cmd: 'report' })])
  .then(v => report('answered ' + v.join(' ') + ', stolen ' + stolen.length),
        e => report('failed ' + e));
)JS")));
    // The two "false" are the answers to the posts past the bridge. "stolen 0" is read only after
    // both have come, and after the first report went out through the bridge.
    EXPECT_EQ(run_server_page(server, "/spy", {"kept true", "answered false false, stolen 0"}), 0);
}

// Page and frame come from the same server under two host names, which makes them different
// origins to the engine.
TEST_F(GtkBackend, TakesNoMessageFromAFrameOfAnotherOrigin) {
    LoopbackServer server;
    // The frame can't reach the page's bridge, and its own handler has no token to post with.
    const std::string other = other_origin(server);
    // The frame has no way to report by itself, so it sends its findings to the parent with
    // postMessage and the parent passes them on. The window message is the web's own channel and
    // works across origins.
    server.serve_page("/parent", page(script(R"JS(
window.addEventListener('message', event => report(String(event.data)));
)JS") + "<iframe src=\"" + other + "/frame\"></iframe>"));
    // Reading a property of a parent from another origin throws, which sets "refused". "no bridge"
    // or "object" would mean that the read went through.
    server.serve_page("/frame", page(R"(<script>
var reached = 'no bridge';
try { reached = typeof parent.__FRAMEWORK_BRIDGE__; } catch (e) { reached = 'refused'; }
window.webkit.messageHandlers.framework
  .postMessage(JSON.stringify({id: 1, cmd: 'report', args: {text: 'from the frame'}}))
  .then(v => parent.postMessage('frame answered ' + v + ', bridge ' + reached, '*'));
</script>)"));
    // One text carries both findings: the handler answered the frame's post with false, and the
    // parent's bridge was out of its reach.
    EXPECT_EQ(run_server_page(server, "/parent", {"frame answered false, bridge refused"}), 0);
    // The answer alone does not show that the command was left out, so the probe is checked too.
    EXPECT_EQ(probe.count("page", "from the frame"), 0u);
}

// Sends eight million characters to the handler and back. The page compares the text with what it
// sent, so a cut or altered part shows even when the length is right.
TEST_F(GtkBackend, CarriesLargeMessagesAndAnswersWhole) {
    auto files = std::make_shared<MemoryFiles>();
    files->add("/index.html", page("<script src=\"/large.js\"></script>"));
    // Larger than any single buffer of the engine's own channel between its processes.
    files->add("/large.js", std::string(report_function) + R"JS(
var text = 'x'.repeat(8 * 1024 * 1024) + '\u00e9\u{1F600}end';
window.__FRAMEWORK_BRIDGE__.invoke('echo', {text: text})
  .then(v => report('echoed ' + v.echo.length + ' ' + (v.echo === text)),
        e => report('rejected ' + e));
)JS");
    RunSetup run;
    run.context = make_context(files);
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, nullptr));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::app("index.html")));
    };
    // JavaScript counts UTF-16 units: 8 * 1024 * 1024 is 8388608, the accented letter adds 1, the
    // emoji 2 and "end" 3, which makes 8388614. The longer limit allows for the size of the
    // message.
    run.scenario = [&](App&) { EXPECT_TRUE(probe.wait_for("page", "echoed 8388614 true", 30s)); };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// Answers must go to the page that asked, even when a later page waits under the same call number.
// The test keeps both calls open and answers them in order once the first page is gone.
TEST_F(GtkBackend, GivesALateAnswerToNoLaterPage) {
    LoopbackServer server;
    // Both pages make call 1; the first page's answer comes only once the second page's call
    // is waiting under the same number.
    const auto hold_page = [](const std::string& name) {
        // The "waiting" report is sent after the held call in the same script, so when it arrives
        // the test's handler already has that call.
        return page(script("window.__FRAMEWORK_BRIDGE__.invoke('hold', {}).then(v => report('" +
                           name + " got ' + v), e => report('" + name +
                           " failed ' + e));\nreport('" + name + " waiting');"));
    };
    server.serve_page("/first", hold_page("first"));
    server.serve_page("/second", hold_page("second"));
    std::mutex held_lock;
    std::vector<framework::Invoke> held;
    RunSetup run;
    run.context = make_context();
    // Sees the calls before the harness does; everything but "hold", such as the reports, is left
    // to the harness.
    run.commands = [&](framework::Invoke& call) {
        if (call.command() != "hold") {
            return false;
        }
        std::lock_guard lock(held_lock);
        // Moving the call out keeps it unanswered after the handler has returned, and the page's
        // promise stays pending until resolve() is called on it.
        held.push_back(std::move(call));
        return true;
    };
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/first"))));
    };
    // Index 0 is the first page's call and index 1 the second's, in order of arrival. The call is
    // resolved on the main thread, like the harness's direct answers.
    const auto answer = [&](App& app, std::size_t index, std::string value) {
        return on_main(app, [&held, &held_lock, index, value] {
            std::lock_guard lock(held_lock);
            held.at(index).resolve(value);
        });
    };
    run.scenario = [&](App& app) {
        ASSERT_TRUE(probe.wait_for("page", "first waiting"));
        ASSERT_TRUE(main_window(app)->navigate(server.url("/second")));
        // Both calls must be held before the first is answered; otherwise the second page would
        // have nothing that the late answer could reach by mistake.
        ASSERT_TRUE(probe.wait_for("page", "second waiting"));
        ASSERT_TRUE(answer(app, 0, "for the first"));
        // Had the second page already been given the first answer, its promise would be settled
        // and this value could not produce the report waited for next.
        ASSERT_TRUE(answer(app, 1, "for the second"));
        EXPECT_TRUE(probe.wait_for("page", "second got for the second"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    EXPECT_EQ(probe.count("page", "second got for the first"), 0u);
    // The first page was replaced before its answer came, so nothing of it should be left to
    // report.
    EXPECT_EQ(probe.count("page", "first got for the first"), 0u);
}

// The local origin has an HTTP form and a custom-scheme form. The window is opened on the first,
// and the page's own location shows which of them it ended up on.
TEST_F(GtkBackend, ServesTheLocalHttpOriginFromTheStoredFiles) {
    auto files = std::make_shared<MemoryFiles>();
    files->add("/index.html", page("<script src=\"/where.js\"></script>"));
    // The script reports the address as the page sees it, so path and query are checked along with
    // the origin.
    files->add("/where.js", std::string(report_function) + "\nreport(location.href);");
    RunSetup run;
    run.context = make_context(files);
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, nullptr));
        return open(
            WebviewWindowBuilder(app, "main",
                                 WebviewUrl::external(std::string(framework::LOCAL_HTTP_ORIGIN) +
                                                      "/index.html?not-loading")));
    };
    run.scenario = [&](App&) {
        // The page lands on the custom-scheme origin, with its path and query.
        EXPECT_TRUE(probe.wait_for("page", std::string(framework::CUSTOM_SCHEME_ORIGIN) +
                                               "/index.html?not-loading"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// The policy set in make_context allows scripts from the page's own origin but none that stand in
// the page.
TEST_F(GtkBackend, BlocksAnInlineScriptOnTheLocalOriginByItsSecurityPolicy) {
    auto files = std::make_shared<MemoryFiles>();
    // The inline script brings its own report(), so if it ran it would be heard; it cannot stay
    // silent for want of the function.
    files->add("/index.html",
               page(script("report('inline ran');") + "<script src=\"/after.js\"></script>"));
    // Defines report() once more because the inline definition must not have run. Its report also
    // shows that the page, its bridge and its grant work, so that the missing inline report means
    // something.
    files->add("/after.js", std::string(report_function) + "\nreport('external ran');");
    RunSetup run;
    run.context = make_context(files);
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, nullptr));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::app("index.html")));
    };
    run.scenario = [&](App&) { EXPECT_TRUE(probe.wait_for("page", "external ran")); };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The inline script stands first in the page: had it run, it would have reported first.
    EXPECT_EQ(probe.count("page", "inline ran"), 0u);
}

// The check is made at the server: a navigation that the handler refuses must not even be
// requested. No commands are granted, since these pages report nothing.
TEST_F(GtkBackend, NeverSendsARefusedNavigationToTheServer) {
    LoopbackServer server;
    server.serve_page("/start", page("start"));
    // Served like the others, so a request that slipped through would find a page, be logged and
    // start a load.
    server.serve_page("/forbidden", page("forbidden"));
    server.serve_page("/allowed", page("allowed"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/start")))
                        .on_navigation([this](std::string_view url) {
                            probe.add("navigation", std::string(url));
                            // True lets the navigation go on and false cancels it. The address is
                            // recorded first, so the refused one is seen too.
                            return url.find("/forbidden") == std::string_view::npos;
                        })
                        .on_page_load([this](const framework::WebviewWindow&, std::string_view url,
                                             framework::PageLoadEvent event) {
                            probe.add(event == framework::PageLoadEvent::Started ? "started"
                                                                                 : "finished",
                                      std::string(url));
                        }));
    };
    run.scenario = [&](App& app) {
        // Waits for the first load to end, so that the events of the next navigations do not mix
        // with it.
        ASSERT_TRUE(probe.wait_for("finished", server.url("/start")));
        // navigate() answers success even though the handler then refuses the address; what became
        // of the navigation shows only in the handlers and at the server.
        ASSERT_TRUE(main_window(app)->navigate(server.url("/forbidden")));
        EXPECT_TRUE(probe.wait_for("navigation", server.url("/forbidden")));
        // A later page that loads shows the window still works after the refusal, and gives a
        // stray request for the refused page time to reach the server before the checks.
        ASSERT_TRUE(main_window(app)->navigate(server.url("/allowed")));
        EXPECT_TRUE(probe.wait_for("finished", server.url("/allowed")));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    EXPECT_FALSE(server.was_requested("/forbidden"));
    EXPECT_EQ(probe.count("started", server.url("/forbidden")), 0u);
}

// Takes the window through finished loads, two loads that are cut short and a download, then
// compares the complete list of reports in order.
TEST_F(GtkBackend, ReportsEachPageLoadWithItsOwnAddressAndNoDownloadAsOne) {
    LoopbackServer server;
    server.serve_page("/first", page("first"));
    // The reply is held back, so this load gets no first byte before the next navigation replaces
    // it.
    server.serve("/stalled", Reply::held_page(page("too late")));
    server.serve_page("/slow", page("<img src=\"/slow.png\">"));
    // The page itself arrives but its image does not, so the load begins and cannot finish.
    server.serve("/slow.png", Reply::held_page("never"));
    server.serve_page("/next", page("next"));
    server.serve("/attachment",
                 Reply::with("text/plain", "saved?",
                             {{"Content-Disposition", "attachment; filename=\"a.txt\""}}));
    server.serve_page("/after", page("after"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/first")))
                        .on_page_load([this](const framework::WebviewWindow&, std::string_view url,
                                             framework::PageLoadEvent event) {
                            // Both kinds of event go to one channel, which keeps their order
                            // relative to each other for the final comparison.
                            probe.add("load",
                                      (event == framework::PageLoadEvent::Started ? "Started "
                                                                                  : "Finished ") +
                                          std::string(url));
                        })
                        .on_download([this](const framework::DownloadEvent& event) {
                            if (event.kind == framework::DownloadEvent::Kind::Requested)
                                probe.add("download", event.url);
                            // Refuses the download; the attachment's text is never meant to reach
                            // the disk.
                            return false;
                        }));
    };
    run.scenario = [&](App& app) {
        // The window's first load.
        ASSERT_TRUE(probe.wait_for("load", "Finished " + server.url("/first")));
        // Loads the next navigation replaces: before the server answered at all, and a page
        // whose image never arrives. Neither finished.
        ASSERT_TRUE(main_window(app)->navigate(server.url("/stalled")));
        // The next navigation comes only once the server has the request, so that a load already
        // under way is replaced and not one that never left.
        ASSERT_TRUE(server.wait_for_request("/stalled"));
        ASSERT_TRUE(main_window(app)->navigate(server.url("/slow")));
        // The start of the page and the request for its image both have to be seen first: together
        // they show a load that has begun and still waits.
        ASSERT_TRUE(probe.wait_for("load", "Started " + server.url("/slow")));
        ASSERT_TRUE(server.wait_for_request("/slow.png"));
        ASSERT_TRUE(main_window(app)->navigate(server.url("/next")));
        ASSERT_TRUE(probe.wait_for("load", "Finished " + server.url("/next")));
        // A navigation that turns out to be a download, then a page: whatever the download
        // reported would stand before the page's reports.
        ASSERT_TRUE(main_window(app)->navigate(server.url("/attachment")));
        // The download has to be recognised before the next page is asked for, or that navigation
        // could replace it too early.
        ASSERT_TRUE(probe.wait_for("download", server.url("/attachment")));
        ASSERT_TRUE(main_window(app)->navigate(server.url("/after")));
        ASSERT_TRUE(probe.wait_for("load", "Finished " + server.url("/after")));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The whole list is compared, so extra reports fail as well as missing ones. "/stalled" and
    // "/attachment" do not appear at all, and "/slow" has a start without a finish.
    EXPECT_EQ(probe.seen("load"), (std::vector<std::string>{
                                      "Started " + server.url("/first"),
                                      "Finished " + server.url("/first"),
                                      "Started " + server.url("/slow"),
                                      "Started " + server.url("/next"),
                                      "Finished " + server.url("/next"),
                                      "Started " + server.url("/after"),
                                      "Finished " + server.url("/after"),
                                  }));
}

// Two navigations follow each other so closely that the first may or may not get to load. Either
// is accepted, as long as each report carries the address of its own page.
TEST_F(GtkBackend, ReportsTheFirstLoadsOfAWindowWithTheirOwnAddresses) {
    // As the shell opens its window: on a local page, sent on to a page of the web at once.
    auto files = std::make_shared<MemoryFiles>();
    files->add("/index.html", page("local"));
    LoopbackServer server;
    server.serve_page("/start", page("start"));
    RunSetup run;
    run.context = make_context(files);
    run.setup = [&](App& app) -> Result<void> {
        auto window =
            WebviewWindowBuilder(app, "main", WebviewUrl::app("index.html"))
                .on_page_load([this](const framework::WebviewWindow&, std::string_view url,
                                     framework::PageLoadEvent event) {
                    probe.add("load", (event == framework::PageLoadEvent::Started ? "Started "
                                                                                  : "Finished ") +
                                          std::string(url));
                })
                .build();
        if (!window)
            return window.error();
        // Called in the set-up hook right after the window was built, before the event loop has
        // had a chance to show the local page.
        return window->navigate(server.url("/start"));
    };
    run.scenario = [&](App&) {
        ASSERT_TRUE(probe.wait_for("load", "Finished " + server.url("/start")));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    auto loads = probe.seen("load");
    // The local page may be replaced before its load even began; then it reports nothing.
    const std::string local = std::string(framework::CUSTOM_SCHEME_ORIGIN) + "/index.html";
    // Four reports mean that the local page loaded too, and then its pair must come first and bear
    // its own address.
    if (loads.size() == 4) {
        EXPECT_EQ(std::vector<std::string>(loads.begin(), loads.begin() + 2),
                  (std::vector<std::string>{"Started " + local, "Finished " + local}));
    }
    // Guards the next check, because stepping two back from the end of a shorter vector is
    // undefined.
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(loads.end() - 2, loads.end()),
              (std::vector<std::string>{"Started " + server.url("/start"),
                                        "Finished " + server.url("/start")}));
    // An odd number would be a start without its finish or a report too many; the list is printed
    // to show which.
    EXPECT_TRUE(loads.size() == 2 || loads.size() == 4) << ::testing::PrintToString(loads);
}

// Pages can ask for a window by script or through a link that targets a new one. Both must reach
// the same handler, once each, and leave no window and no request behind.
TEST_F(GtkBackend, RefusesAndReportsNewWindowsOnBothPaths) {
    LoopbackServer server;
    server.serve_page("/popups", page(R"(<a id="link" target="_blank" href="/by-link">link</a>
<script>
window.open('/by-script');
document.getElementById('link').click();
</script>)"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(
            WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/popups")))
                .on_new_window([this](std::string_view url, const framework::NewWindowFeatures&) {
                    probe.add("new window", std::string(url));
                    // Denies the request after noting it, so whatever opens or loads afterwards
                    // happened against this answer.
                    return framework::NewWindowResponse::Deny;
                }));
    };
    run.scenario = [&](App& app) {
        EXPECT_TRUE(probe.wait_for("new window", server.url("/by-script")));
        EXPECT_TRUE(probe.wait_for("new window", server.url("/by-link")));
        // Counted while the application still runs, when the test's own window is the only one
        // expected.
        EXPECT_EQ(app.webview_windows().size(), 1u);
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The counts are taken after the run, so a second report for the same request would be
    // included.
    EXPECT_EQ(probe.count("new window", server.url("/by-script")), 1u);
    EXPECT_EQ(probe.count("new window", server.url("/by-link")), 1u);
    EXPECT_FALSE(server.was_requested("/by-script"));
    EXPECT_FALSE(server.was_requested("/by-link"));
}

// A download can begin from the server's header, here inside a frame, or from a link with the
// download attribute. Each should be reported once as requested and, being refused, not as
// finished.
TEST_F(GtkBackend, RefusesAndReportsDownloadsOnBothPathsOnce) {
    LoopbackServer server;
    server.serve("/attachment",
                 Reply::with("text/plain", "saved?",
                             {{"Content-Disposition", "attachment; filename=\"a.txt\""}}));
    // A content type that the engine cannot show; the link that leads to it asks for a download
    // anyway.
    server.serve("/binary", Reply::with("application/x-unknown-test", "x"));
    server.serve_page("/after", page("after"));
    // The click waits 200 ms, which gives the frame's download time to begin before the link's.
    server.serve_page("/downloads", page(R"(<iframe src="/attachment"></iframe>
<a id="saved" href="/binary" download="b.bin">b</a>
<script>setTimeout(() => document.getElementById('saved').click(), 200);</script>)"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(
            WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/downloads")))
                .on_download([this](const framework::DownloadEvent& event) {
                    probe.add(event.kind == framework::DownloadEvent::Kind::Requested ? "requested"
                                                                                      : "finished",
                              event.url);
                    // The same answer for both kinds of event: the download is not to go ahead.
                    return false;
                })
                .on_page_load([this](const framework::WebviewWindow&, std::string_view url,
                                     framework::PageLoadEvent event) {
                    if (event == framework::PageLoadEvent::Finished)
                        probe.add("loaded", std::string(url));
                }));
    };
    run.scenario = [&](App& app) {
        EXPECT_TRUE(probe.wait_for("requested", server.url("/attachment")));
        EXPECT_TRUE(probe.wait_for("requested", server.url("/binary")));
        // A doubled report would come while the engine finishes with the page: let it go on to
        // the next one and load it.
        ASSERT_TRUE(main_window(app)->navigate(server.url("/after")));
        EXPECT_TRUE(probe.wait_for("loaded", server.url("/after")));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    EXPECT_EQ(probe.count("requested", server.url("/attachment")), 1u);
    EXPECT_EQ(probe.count("requested", server.url("/binary")), 1u);
    // A finish would mean that the engine had gone on with a download it was told to refuse.
    EXPECT_TRUE(probe.seen("finished").empty());
}

// Installs a document filter that answers 403 for addresses containing `refused`, and a frame
// navigation handler that cancels addresses containing `cancelled`.
void install_filters(Probe& probe, const framework::engine::PlatformWebview& webview) {
    namespace engine = framework::engine;
    // The ASSERT macros return from the function they stand in, which is why this work is in a
    // void function of its own instead of one that answers a bool.
    auto core = webview.controller->core_webview2();
    ASSERT_TRUE(core);
    std::shared_ptr<engine::CoreWebView> view = *core;
    // Copied so that the handler can hold it by value; the handler runs long after this function
    // has returned.
    auto environment = webview.environment;
    // The filter chooses what the next handler is asked about: documents at any address, for the
    // main frame and for iframes, but not images or scripts.
    ASSERT_TRUE(view->add_web_resource_requested_filter("*", engine::ResourceContext::Document));
    ASSERT_TRUE(view->add_web_resource_requested(
        [&probe, environment](engine::CoreWebView*, engine::WebResourceRequestedEventArgs* args) {
            auto request = args->request();
            auto uri = (*request)->uri();
            probe.add("document", *uri);
            // Setting a response answers the request in place of the server. For other addresses
            // nothing is set, and the request goes on its way.
            if (uri->find("refused") != std::string::npos) {
                auto response =
                    environment->create_web_resource_response(std::nullopt, 403, "Forbidden", "");
                (void)args->set_response(*response);
            }
            return engine::CODE_OK;
        }));
    // Asked about a frame's navigation before its document is requested, so an address cancelled
    // here does not come to the document handler above.
    ASSERT_TRUE(view->add_frame_navigation_starting(
        [&probe](engine::CoreWebView*, engine::NavigationStartingEventArgs* args) {
            auto uri = args->uri();
            // Recorded before the decision, so that cancelled addresses can be waited for too.
            probe.add("frame", *uri);
            if (uri->find("cancelled") != std::string::npos) {
                (void)args->set_cancel(true);
            }
            return engine::CODE_OK;
        }));
}

// Installs the filters on the window's web view and waits until they are in place.
bool install_filters_now(Probe& probe, const framework::WebviewWindow& window) {
    // True means that the callback was accepted, not that it has run; the "installed" report tells
    // the second part. Both are needed before a navigation, or its first documents could pass
    // without the filters.
    const bool delivered =
        window
            .with_webview([&probe](const framework::engine::PlatformWebview& webview) {
                install_filters(probe, webview);
                probe.add("installed", "yes");
            })
            .has_value();
    return delivered && probe.wait_for("installed", "yes");
}

// Puts three frames on one page: one answered with 403 in place of the server, one cancelled
// before its request, and one left alone.
TEST_F(GtkBackend, AnswersARefusedIframeDocumentWith403WithoutAskingTheServer) {
    LoopbackServer server;
    // The frames report through their onload attributes in the parent page, because the refused
    // frame has no script of its own. The load event also comes for a document that is an error
    // answer.
    server.serve_page("/frames", page(script(R"(
function loaded(name) { report('loaded ' + name); }
)") + R"HTML(<iframe src="/refused-frame" onload="loaded('refused')"></iframe>
<iframe src="/cancelled-frame"></iframe>
<iframe src="/fine-frame" onload="loaded('fine')"></iframe>)HTML"));
    server.serve_page("/fine-frame", page("fine"));
    // The refused and cancelled addresses are real pages on the server, so a request that got
    // through would be answered and logged.
    server.serve_page("/refused-frame", page("must not load"));
    server.serve_page("/cancelled-frame", page("must not load"));
    server.serve_page("/refused-page", page("must not load"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        // Starts on an empty page so that the filters can be installed before the first document
        // they are meant to see.
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank"))
                        .on_page_load([this](const framework::WebviewWindow&, std::string_view url,
                                             framework::PageLoadEvent event) {
                            if (event == framework::PageLoadEvent::Finished) {
                                probe.add("finished", std::string(url));
                            }
                        }));
    };
    run.scenario = [&](App& app) {
        auto window = main_window(app);
        ASSERT_TRUE(install_filters_now(probe, *window));
        ASSERT_TRUE(window->navigate(server.url("/frames")));
        EXPECT_TRUE(probe.wait_for("page", "loaded fine"));
        EXPECT_TRUE(probe.wait_for("page", "loaded refused"));
        EXPECT_TRUE(probe.wait_for("frame", server.url("/cancelled-frame")));
        // A refused main-frame document finishes loading as the empty refusal instead.
        const std::size_t finished = probe.seen("finished").size();
        // The number of finished loads was read just before, so one more than that can only come
        // from what follows. The address is checked separately through the "document" channel.
        ASSERT_TRUE(window->navigate(server.url("/refused-page")));
        EXPECT_TRUE(probe.wait_for_count("finished", finished + 1));
        EXPECT_TRUE(probe.wait_for("document", server.url("/refused-page")));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The refused frame passes the frame handler and then the document handler, once each. The
    // cancelled one stops at the first, so its document count is 0.
    EXPECT_EQ(probe.count("document", server.url("/refused-frame")), 1u);
    EXPECT_EQ(probe.count("frame", server.url("/refused-frame")), 1u);
    EXPECT_EQ(probe.count("document", server.url("/cancelled-frame")), 0u);
    EXPECT_TRUE(server.was_requested("/fine-frame"));
    EXPECT_FALSE(server.was_requested("/refused-frame"));
    EXPECT_FALSE(server.was_requested("/cancelled-frame"));
    EXPECT_FALSE(server.was_requested("/refused-page"));
}

// Navigations of the main frame belong to on_navigation and those of iframes to the engine's frame
// handler. Each address is checked for being on the one channel and not on the other.
TEST_F(GtkBackend, PutsTheNavigationsOfFramesToTheFrameHandlersOnly) {
    LoopbackServer server;
    // The second frame's address contains "cancelled", so the frame handler cancels it. It also
    // shows that about: addresses, which need no server, are put to the handler.
    server.serve_page("/outer", page(R"HTML(<iframe src="/inner"></iframe>
<iframe src="about:blank#cancelled"></iframe>)HTML"));
    server.serve_page("/inner", page("inner"));
    server.serve_page("/next", page("next"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank"))
                        .on_navigation([this](std::string_view url) {
                            probe.add("navigation", std::string(url));
                            return true;
                        }));
    };
    run.scenario = [&](App& app) {
        auto window = main_window(app);
        ASSERT_TRUE(install_filters_now(probe, *window));
        ASSERT_TRUE(window->navigate(server.url("/outer")));
        EXPECT_TRUE(probe.wait_for("frame", server.url("/inner")));
        EXPECT_TRUE(probe.wait_for("frame", "about:blank#cancelled"));
        // The page's own navigation of its main frame is the navigation handler's.
        ASSERT_TRUE(window->eval("location.href = '/next';"));
        EXPECT_TRUE(probe.wait_for("navigation", server.url("/next")));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // A navigation the application asks for passes the navigation handler too, and does so once.
    EXPECT_EQ(probe.count("navigation", server.url("/outer")), 1u);
    EXPECT_EQ(probe.count("navigation", server.url("/inner")), 0u);
    EXPECT_EQ(probe.count("navigation", "about:blank#cancelled"), 0u);
    EXPECT_EQ(probe.count("frame", server.url("/inner")), 1u);
    // The page's script started this one, but in the main frame, so the frame handler must not
    // have seen it.
    EXPECT_EQ(probe.count("frame", server.url("/next")), 0u);
    // The frame's document still goes through the document filter, which makes no difference
    // between frames.
    EXPECT_EQ(probe.count("document", server.url("/inner")), 1u);
}

// The sandboxed page processes started for this test process.
std::vector<pid_t> page_processes() {
    // Goes down the process tree level by level: `parents` holds one generation, `next` gathers
    // its children, and those whose name matches go to `found`. The sandbox's own processes lie in
    // between, so direct children alone would not do.
    std::vector<pid_t> found;
    std::vector<pid_t> parents{getpid()};
    // Descendants through bubblewrap are a few levels deep; the walk is bounded by depth.
    for (int depth = 0; depth < 6 && !parents.empty(); ++depth) {
        std::vector<pid_t> next;
        for (const pid_t parent : parents) {
            // The kernel lists children by the thread that started them, so the lists of all
            // threads of a process are read.
            const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
            DIR* dir = opendir(tasks.c_str());
            // A process may end while the tree is walked; its folder is then gone and it is passed
            // over.
            if (dir == nullptr) {
                continue;
            }
            while (dirent* entry = readdir(dir)) {
                // The entries "." and ".." are read as well, but have no such file; the stream
                // fails to open and the inner loop does not run.
                std::ifstream children(tasks + "/" + entry->d_name + "/children");
                pid_t child = 0;
                while (children >> child) {
                    // Added whatever its name is, because a launcher's children are looked for in
                    // the next round.
                    next.push_back(child);
                    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                    std::string name;
                    std::getline(comm, name);
                    // Linux keeps at most 15 characters of a process name here, so
                    // "WebKitWebProcess" appears without its last letter.
                    if (name.rfind("WebKitWebProces", 0) == 0) {
                        found.push_back(child);
                    }
                }
            }
            closedir(dir);
        }
        parents = std::move(next);
    }
    return found;
}

// Gives the kernel's short form of the name, at most 15 characters, or an empty text when the
// process has ended.
std::string process_name(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

pid_t parent_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("PPid:", 0) == 0) {
            // The line reads "PPid:", a tab and the number. substr(5) leaves the tab in place, and
            // stol skips it.
            return static_cast<pid_t>(std::stol(line.substr(5)));
        }
    }
    // No process has 0 as an ordinary parent here, so it serves as "not found" and ends the climb
    // in sandboxed().
    return 0;
}

// True when a sandbox launcher stands between this process and the page process.
bool sandboxed(pid_t page) {
    // Climbs from the page process towards this one. The climb ends at this process, at process 1,
    // or at 0 when an ancestor has ended, and then no launcher was found.
    for (pid_t ancestor = parent_of(page); ancestor > 1 && ancestor != getpid();
         ancestor = parent_of(ancestor)) {
        if (process_name(ancestor) == "bwrap") {
            return true;
        }
    }
    return false;
}

// Kills the engine's page process from outside. The failure handler must be told, and its reload
// must bring the page back in a new process.
TEST_F(GtkBackend, RaisesProcessFailedWhenThePageProcessIsKilledAndAReloadRecovers) {
    LoopbackServer server;
    // Reports on each load, so the number of "page" entries is the number of times the page has
    // run.
    server.serve_page("/alive", page(script("report('alive');")));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/alive"))));
    };
    run.scenario = [&](App& app) {
        namespace engine = framework::engine;
        ASSERT_TRUE(main_window(app)->with_webview([this](const engine::PlatformWebview& webview) {
            auto core = webview.controller->core_webview2();
            ASSERT_TRUE(core);
            ASSERT_TRUE((*core)->add_process_failed(
                [this](engine::CoreWebView* sender, engine::ProcessFailedEventArgs* args) {
                    // The kind is kept as text because the probe holds strings; the wait below
                    // turns the expected value into text the same way.
                    probe.add("failed", std::to_string(*args->process_failed_kind()));
                    (void)sender->reload();
                    return engine::CODE_OK;
                }));
        }));
        // The first report shows that a page process exists before the process tree is searched
        // for it.
        ASSERT_TRUE(probe.wait_for_count("page", 1));
        const auto processes = page_processes();
        ASSERT_FALSE(processes.empty());
        for (const pid_t pid : processes) {
            EXPECT_TRUE(sandboxed(pid)) << "page process " << pid << " runs outside the sandbox";
        }
        // A loop of its own, after the sandbox checks: those read the processes' ancestors from
        // /proc and need them alive.
        for (const pid_t pid : processes) {
            kill(pid, SIGKILL);
        }
        // Waits for the kind that stands for an exited page process, so another sort of failure
        // does not pass.
        EXPECT_TRUE(probe.wait_for(
            "failed", std::to_string(engine::process_failed_kind::RENDER_PROCESS_EXITED)));
        EXPECT_TRUE(probe.wait_for_count("page", 2));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// Blocks the calling thread until the command has ended, so it belongs on the scenario thread and
// not in the event loop. The result is 0 when the shell reports success.
int run_command(const std::string& command) {
    return std::system(command.c_str());
}

// Real key presses are sent to the window through the X server, and the accelerator handler notes
// the code each arrives with. Handled keys must also leave the page as it was.
TEST_F(GtkBackend, ReportsReloadAndZoomKeysWithTheirVirtualKeyCodes) {
    LoopbackServer server;
    server.serve_page("/keys", page(script("report('ready');") + "<p>keys</p>"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/keys")))
                        .inner_size(640, 480));
    };
    run.scenario = [&](App& app) {
        namespace engine = framework::engine;
        ASSERT_TRUE(main_window(app)->with_webview([this](const engine::PlatformWebview& webview) {
            ASSERT_TRUE(webview.controller->add_accelerator_key_pressed(
                [this](engine::Controller*, engine::AcceleratorKeyPressedEventArgs* args) {
                    const auto kind = *args->key_event_kind();
                    // Releases come through the same handler; counting them too would record each
                    // key twice.
                    if (kind == engine::key_event_kind::KEY_DOWN) {
                        probe.add("key",
                                  fmt::format("{:#04x}{}{}", *args->virtual_key(),
                                              args->control_key_down() ? " ctrl" : "",
                                              args->physical_key_status()->was_key_down ? " repeat"
                                                                                        : ""));
                        // Handled keys never reach the page: no reload, no zoom.
                        (void)args->set_handled(true);
                    }
                    return engine::CODE_OK;
                }));
        }));
        ASSERT_TRUE(probe.wait_for("page", "ready"));
        unsigned long xid = 0;
        // The widget's X11 window is asked for on the main thread, and the number is then used by
        // the outside tool to find the window.
        ASSERT_TRUE(on_main(app, [&] {
            auto handle = main_window(app)->native_handle();
            xid = x11_window_id(handle->value);
        }));
        ASSERT_NE(xid, 0u);
        // The tool first waits until the window has the focus, since keys go to whichever window
        // has it. All keys go in one command, so nothing comes between them.
        ASSERT_EQ(run_command(fmt::format("xdotool windowfocus --sync {} key --clearmodifiers F5 "
                                          "ctrl+r ctrl+plus ctrl+minus ctrl+0 ctrl+KP_Add",
                                          xid)),
                  0);
        // The codes follow the order of the keys sent: F5, R, plus, minus and 0 with control, and
        // last the plus of the number pad, which has a code of its own.
        EXPECT_TRUE(probe.wait_for("key", "0x74"));
        EXPECT_TRUE(probe.wait_for("key", "0x52 ctrl"));
        EXPECT_TRUE(probe.wait_for("key", "0xbb ctrl"));
        EXPECT_TRUE(probe.wait_for("key", "0xbd ctrl"));
        EXPECT_TRUE(probe.wait_for("key", "0x30 ctrl"));
        EXPECT_TRUE(probe.wait_for("key", "0x6b ctrl"));
        // A held key repeats: the server sends presses without releases.
        ASSERT_EQ(run_command("xdotool keydown F6 sleep 1 keyup F6"), 0);
        EXPECT_TRUE(probe.wait_for("key", "0x75"));
        EXPECT_TRUE(probe.wait_for("key", "0x75 repeat"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // The handled F5 did not reload the page.
    EXPECT_EQ(probe.count("page", "ready"), 1u);
}

// Asks two questions, answering one with the keyboard and one by its button. It also checks that
// the answer is delivered away from the main thread.
TEST_F(GtkBackend, AnswersTheDialogWithLeaveAndStay) {
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank")));
    };
    run.scenario = [&](App& app) {
        const auto main_thread = std::this_thread::get_id();
        (void)main_thread;
        // Shows a dialog from the main thread and returns once it has been requested, without
        // waiting for the answer. The title serves as window title and as probe channel, so the
        // two questions keep apart.
        auto ask = [&](const std::string& title) {
            return on_main(app, [&app, title, this] {
                framework::MessageDialogOptions options;
                options.title = title;
                options.message = "Do you want to leave?";
                options.kind = framework::MessageKind::Warning;
                options.ok_label = "Leave";
                options.cancel_label = "Stay";
                options.parent = *main_window(app)->native_handle();
                // Taken inside the task, where the current thread is the main one, and carried
                // into the answer's callback for comparison.
                const auto ui_thread = std::this_thread::get_id();
                ASSERT_TRUE(
                    app.backend().show_message_dialog(options, [this, title, ui_thread](bool ok) {
                        probe.add(title, ok ? "Leave" : "Stay");
                        // Reported after the answer itself, so waiting for this entry also covers
                        // the first one.
                        probe.add(title + " thread",
                                  std::this_thread::get_id() == ui_thread ? "main" : "own");
                    }));
            });
        };
        // Stay by real input: Escape on the dialog.
        ASSERT_TRUE(ask("First question"));
        // The search waits until a window with exactly this title exists; the ^ and $ keep other
        // titles out. Escape then goes to the dialog because it has the focus.
        EXPECT_EQ(run_command("xdotool search --sync --limit 1 --name '^First question$' "
                              "windowfocus --sync"),
                  0);
        EXPECT_EQ(run_command("xdotool key Escape"), 0);
        EXPECT_TRUE(probe.wait_for("First question", "Stay"));
        // Leave through its button.
        ASSERT_TRUE(ask("Second question"));
        // Looks through GTK's own list of top-level windows, which needs the main thread.
        ASSERT_TRUE(on_main(app, [] {
            GList* windows = gtk_window_list_toplevels();
            for (GList* item = windows; item != nullptr; item = item->next) {
                // The type is tested first, so that the dialog functions below are not used on an
                // ordinary window. g_strcmp0 also accepts a window without a title.
                if (!GTK_IS_DIALOG(item->data) ||
                    g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Second question") !=
                        0) {
                    continue;
                }
                // Finds the button by the response it stands for and then checks its label, so the
                // custom text is proved to be on the button that means yes.
                GtkWidget* button =
                    gtk_dialog_get_widget_for_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
                ASSERT_NE(button, nullptr);
                EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Leave");
                gtk_button_clicked(GTK_BUTTON(button));
            }
            // Frees the list's own nodes; the windows in it still belong to GTK.
            g_list_free(windows);
        }));
        EXPECT_TRUE(probe.wait_for("Second question", "Leave"));
        EXPECT_TRUE(probe.wait_for("First question thread", "own"));
        // The answer threads' last reports: the probe outlives every call of theirs.
        EXPECT_TRUE(probe.wait_for("Second question thread", "own"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // Compared as whole lists, so a dialog that answered twice would fail.
    EXPECT_EQ(probe.seen("First question"), std::vector<std::string>{"Stay"});
    EXPECT_EQ(probe.seen("Second question"), std::vector<std::string>{"Leave"});
}

// Looks at the screen from outside the engine, because a page can believe it has painted while the
// window stays blank.
TEST_F(GtkBackend, RendersAPageThatAScreenshotShowsNotBlank) {
    LoopbackServer server;
    // A gradient over the whole page gives a wide spread of colours. The report waits for two
    // animation frames: the second callback runs after the frame of the first has been handled.
    server.serve_page("/colours",
                      page("<div style=\"position:fixed;inset:0;background:linear-gradient(90deg,"
                           "#c00,#0c0,#00c)\"></div>" +
                           script("requestAnimationFrame(() => requestAnimationFrame(() => "
                                  "report('painted')));")));
    const std::string shot = testing::TempDir() + "gtk_backend_screenshot.png";
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/colours")))
                        .inner_size(400, 300));
    };
    // Declared outside the scenario so that the last measured value can be checked after the
    // thread has been joined.
    double deviation = 0;
    run.scenario = [&](App&) {
        ASSERT_TRUE(probe.wait_for("page", "painted"));
        // The page's frame reaches the screen a little after the page painted it: take shots
        // until one shows it (bounded).
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Takes one shot at least, then goes on until the spread is large enough or the time is
        // up.
        do {
            ASSERT_EQ(run_command("import -window root " + shot), 0);
            // The spread of an evenly coloured picture is 0 and grows with its contrast, so a
            // blank screen stays under the limit of 0.05.
            FILE* spread = popen(
                ("convert " + shot + " -format '%[fx:standard_deviation]' info:").c_str(), "r");
            ASSERT_NE(spread, nullptr);
            EXPECT_EQ(std::fscanf(spread, "%lf", &deviation), 1);
            // Closing the pipe also waits for the tool to end before the next round writes the
            // same picture file again.
            pclose(spread);
        } while (deviation <= 0.05 && std::chrono::steady_clock::now() < deadline);
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    EXPECT_GT(deviation, 0.05);
}

// The shell has to know what kind of pointer the handle's number is. The test checks the tag, then
// uses the value as a GtkWindow and reads back the title it gave.
TEST_F(GtkBackend, HandsOutAGtkTaggedNativeHandle) {
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(
            WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank")).title("Tagged"));
    };
    run.scenario = [&](App& app) {
        // GTK calls belong to the thread that runs its main loop, so the handle is both fetched
        // and used there.
        ASSERT_TRUE(on_main(app, [&] {
            auto handle = main_window(app)->native_handle();
            ASSERT_TRUE(handle);
            EXPECT_EQ(handle->kind, framework::NativeHandle::Kind::Gtk);
            EXPECT_STREQ(gtk_window_get_title(reinterpret_cast<GtkWindow*>(handle->value)),
                         "Tagged");
        }));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// A close request has to reach the run events with the window's label, and preventing it must
// leave the window open.
TEST_F(GtkBackend, TurnsADeleteRequestIntoAPreventableCloseRequest) {
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank")));
    };
    run.on_event = [this](const App&, framework::RunEvent& event) {
        // The other run events pass through unchanged, among them those that let the run come to
        // its end.
        if (event.kind == framework::RunEvent::Kind::CloseRequested) {
            probe.add("close", event.label);
            event.prevent();
        }
    };
    run.scenario = [&](App& app) {
        // What a window manager's close button sends.
        ASSERT_TRUE(on_main(app, [&] {
            // GTK delivers the delete event later from its main loop, not within this call, so the
            // request is waited for afterwards.
            gtk_window_close(
                reinterpret_cast<GtkWindow*>(main_window(app)->native_handle()->value));
        }));
        EXPECT_TRUE(probe.wait_for("close", "main"));
        // A second task, queued after the event was seen. It looks the window up again, so a
        // window that had been closed would show as missing.
        ASSERT_TRUE(on_main(app, [&] {
            auto window = main_window(app);
            ASSERT_TRUE(window.has_value());
            EXPECT_TRUE(window->exists());
            EXPECT_TRUE(gtk_widget_get_visible(
                GTK_WIDGET(reinterpret_cast<GtkWindow*>(window->native_handle()->value))));
        }));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// Sets the frame's options away from their usual values and reads them back from GTK itself.
TEST_F(GtkBackend, FramesTheWindowAsItsOptionsSay) {
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank"))
                        .title("Framed")
                        .inner_size(720, 700)
                        .center()
                        .resizable(false)
                        .minimizable(false)
                        .maximizable(false)
                        .closable(false)
                        .decorations(false)
                        .always_on_top(true));
    };
    // The window maps, and takes a new size, asynchronously: waits (bounded) until its size is
    // `expected`, and answers the last size seen.
    auto size_becomes = [&](App& app, std::pair<int, int> expected) {
        // Holds the last size read even when the wait runs out, so a failed comparison prints what
        // the window really had.
        std::pair<int, int> size;
        main_becomes(app, [&] {
            gtk_window_get_size(
                reinterpret_cast<GtkWindow*>(main_window(app)->native_handle()->value), &size.first,
                &size.second);
            return size == expected;
        });
        return size;
    };
    run.scenario = [&](App& app) {
        EXPECT_EQ(size_becomes(app, {720, 700}), std::make_pair(720, 700));
        ASSERT_TRUE(on_main(app, [&] {
            // The size wait above has already shown that the window is up, so these properties are
            // read once without polling.
            auto* window = reinterpret_cast<GtkWindow*>(main_window(app)->native_handle()->value);
            EXPECT_STREQ(gtk_window_get_title(window), "Framed");
            EXPECT_FALSE(gtk_window_get_resizable(window));
            EXPECT_FALSE(gtk_window_get_deletable(window));
            EXPECT_FALSE(gtk_window_get_decorated(window));
            EXPECT_EQ(gtk_window_get_type_hint(window), GDK_WINDOW_TYPE_HINT_DIALOG);
        }));
        // The window is not resizable for the user, but the application's own request for a size
        // must still take effect.
        ASSERT_TRUE(main_window(app)->set_inner_size({500, 400}));
        EXPECT_EQ(size_becomes(app, {500, 400}), std::make_pair(500, 400));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// Goes through the engine settings and queries that the shell uses at start-up and expects each to
// be accepted.
TEST_F(GtkBackend, AnswersTheEngineCallsTheShellMakes) {
    namespace engine = framework::engine;
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external("about:blank")));
    };
    run.scenario = [&](App& app) {
        // A failed ASSERT leaves this callback early; the zoom is then not reported and the wait
        // below fails too.
        ASSERT_TRUE(main_window(app)->with_webview([this](const engine::PlatformWebview& webview) {
            auto version = webview.environment->browser_version_string();
            ASSERT_TRUE(version);
            probe.add("version", *version);
            auto core = webview.controller->core_webview2();
            ASSERT_TRUE(core);
            auto settings = (*core)->settings();
            ASSERT_TRUE(settings);
            EXPECT_TRUE((*settings)->set_are_default_context_menus_enabled(false));
            EXPECT_TRUE((*settings)->set_are_host_objects_allowed(false));
            auto settings3 = (*settings)->query_settings3();
            ASSERT_TRUE(settings3);
            EXPECT_TRUE((*settings3)->set_are_browser_accelerator_keys_enabled(false));
            auto settings4 = (*settings)->query_settings4();
            ASSERT_TRUE(settings4);
            EXPECT_TRUE((*settings4)->set_is_password_autosave_enabled(false));
            EXPECT_TRUE((*settings4)->set_is_general_autofill_enabled(false));
            auto newer = (*core)->query_webview22();
            ASSERT_TRUE(newer);
            EXPECT_TRUE((*newer)->add_web_resource_requested_filter_with_request_source_kinds(
                "*", engine::ResourceContext::Document, engine::request_source_kinds::ALL));
            EXPECT_TRUE(webview.controller->set_zoom_factor(1.5));
            auto zoom = webview.controller->zoom_factor();
            ASSERT_TRUE(zoom);
            // Reads the factor back instead of trusting the setter's answer; 1.5 is printed as
            // "1.5".
            probe.add("zoom", fmt::format("{}", *zoom));
            auto refusal = webview.environment->create_web_resource_response(std::nullopt, 403,
                                                                             "Forbidden", "");
            ASSERT_TRUE(refusal);
            // The response is only built and examined here, without being attached to a request.
            EXPECT_EQ((*refusal)->status_code, 403);
            EXPECT_EQ((*refusal)->reason_phrase, "Forbidden");
            // Comes last, so that the settings above are made before the page is loaded again.
            EXPECT_TRUE((*core)->reload());
        }));
        // The callback reports the version before the zoom, so once this wait is over the version
        // is there as well.
        EXPECT_TRUE(probe.wait_for("zoom", "1.5"));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
    // Asks the loaded WebKit library for its numbers, so the test does not depend on one release.
    EXPECT_EQ(probe.seen("version"), std::vector<std::string>{fmt::format(
                                         "{}.{}.{}", webkit_get_major_version(),
                                         webkit_get_minor_version(), webkit_get_micro_version())});
}

// Visible popup windows: the engine's context menu is one.
int visible_popups() {
    // Must run on the main thread, where the callers put it. GTK can keep the window of a closed
    // menu for later use, so hidden popups are not counted.
    int popups = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
            gtk_widget_get_visible(GTK_WIDGET(window))) {
            ++popups;
        }
    }
    g_list_free(windows);
    return popups;
}

// First shows that a right click opens the engine's menu, then turns the menus off and repeats the
// click. The wheel check uses the same window.
TEST_F(GtkBackend, ShowsNoContextMenuOnceDefaultMenusAreOffAndZoomsWithCtrlWheel) {
    namespace engine = framework::engine;
    LoopbackServer server;
    // Each context-menu request is reported after the engine has asked for its menu.
    server.serve_page("/menu", page(script("let menus = 0;"
                                           "addEventListener('contextmenu', () => setTimeout("
                                           "() => report('menu ' + ++menus), 0));"
                                           "report('ready');") +
                                    "<div style=\"position:fixed;inset:0\">text</div>"));
    RunSetup run;
    run.context = make_context();
    run.setup = [&](App& app) -> Result<void> {
        ORLU_TRY(grant(app, &server));
        return open(WebviewWindowBuilder(app, "main", WebviewUrl::external(server.url("/menu")))
                        .inner_size(400, 300)
                        .zoom_hotkeys_enabled(true));
    };
    run.scenario = [&](App& app) {
        std::shared_ptr<engine::Settings> settings;
        std::shared_ptr<engine::Controller> controller;
        ASSERT_TRUE(main_window(app)->with_webview([&](const engine::PlatformWebview& webview) {
            // The two objects are kept beyond the callback, and later used again inside tasks on
            // the main thread.
            controller = webview.controller;
            settings = *(*webview.controller->core_webview2())->settings();
            probe.add("installed", "yes");
        }));
        // The pointers are filled in on the main thread, so the scenario must not touch them
        // before this report.
        ASSERT_TRUE(probe.wait_for("installed", "yes"));
        ASSERT_TRUE(probe.wait_for("page", "ready"));
        unsigned long xid = 0;
        ASSERT_TRUE(
            on_main(app, [&] { xid = x11_window_id(main_window(app)->native_handle()->value); }));
        // Button 3 is the right one, and 200, 150 is the middle of the 400 by 300 window, on the
        // page's text area. The command waits for the focus before it clicks.
        const auto right_click = [&] {
            return run_command(fmt::format(
                "xdotool windowfocus --sync {} mousemove --window {} 200 150 click 3", xid, xid));
        };
        // The engine's own menu first, so that the test can see one at all.
        ASSERT_EQ(right_click(), 0);
        EXPECT_TRUE(main_becomes(app, [] { return visible_popups() > 0; }));
        // An open menu takes the mouse for itself, so it is closed and seen to be gone before the
        // next click.
        ASSERT_EQ(run_command("xdotool key Escape"), 0);
        EXPECT_TRUE(main_becomes(app, [] { return visible_popups() == 0; }));
        ASSERT_TRUE(on_main(
            app, [&] { EXPECT_TRUE(settings->set_are_default_context_menus_enabled(false)); }));
        ASSERT_EQ(right_click(), 0);
        // The page's report follows the engine's request for the menu.
        ASSERT_TRUE(probe.wait_for("page", "menu 2"));
        int shown = 0;
        // Counted once and without polling, since the moment at which a menu would have opened is
        // already past.
        ASSERT_TRUE(on_main(app, [&] { shown = visible_popups(); }));
        EXPECT_EQ(shown, 0);

        double before = 0;
        ASSERT_TRUE(on_main(app, [&] { before = *controller->zoom_factor(); }));
        // X11 reports a turn of the wheel as a button, and button 4 is one step up. Control is
        // held around it by separate press and release.
        ASSERT_EQ(run_command("xdotool keydown ctrl click 4 keyup ctrl"), 0);
        double after = before;
        // The wheel event travels through the engine, so the new factor is waited for; `after`
        // keeps the last value read.
        EXPECT_TRUE(main_becomes(app, [&] {
            after = *controller->zoom_factor();
            return after != before;
        }));
        // One step adds a tenth. The small tolerance is there because 0.1 has no exact binary
        // form.
        EXPECT_NEAR(after, before + 0.1, 1e-9);
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

// Runs without any window: no set-up hook is given, and the scenario asks the backend and the
// application directly.
TEST_F(GtkBackend, RefusesGlobalShortcutsAndKeepsDataInTheXdgDataHome) {
    RunSetup run;
    run.context = make_context();
    run.scenario = [&](App& app) {
        ASSERT_TRUE(on_main(app, [&] {
            // The backend answers with an error that says why, and the exact text is checked
            // because it is what a caller gets to see.
            auto registered = app.backend().register_shortcut(
                framework::Shortcut{framework::modifiers::CONTROL, framework::Key::KeyQ});
            ASSERT_FALSE(registered);
            EXPECT_EQ(registered.error().text,
                      "global shortcuts are not available with the GTK backend");
            auto folder = app.backend().local_app_data_folder();
            ASSERT_TRUE(folder);
            // GLib takes this folder from XDG_DATA_HOME, or uses .local/share in the home folder
            // when that is not set.
            EXPECT_EQ(*folder, std::filesystem::path(g_get_user_data_dir()));
            auto data = app.app_local_data_dir();
            ASSERT_TRUE(data);
            // The application's own folder is the identifier from make_context under that base, so
            // applications do not share their data.
            EXPECT_EQ(*data, std::filesystem::path(g_get_user_data_dir()) /
                                 "com.example.gtk-backend-test");
        }));
    };
    EXPECT_EQ(run_app(std::move(run), probe), 0);
}

} // namespace
} // namespace gtk_backend_test
