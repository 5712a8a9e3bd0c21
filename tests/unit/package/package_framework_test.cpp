// The package as the framework uses it: the command grants checked on page calls, and the local
// page served with its security policy.
#include "orlu/app/package.hpp"
#include "orlu/core/config.hpp"

#include <framework/framework.hpp>
#include <framework/headless.hpp>
#include <framework/local_origin.hpp>
#include <gtest/gtest.h>

namespace orlu::app {
namespace {

// The size is spelled out, so a sixth command name would stop this from compiling until the tests
// here are looked at again.
constexpr std::array<std::string_view, 5> COMMANDS = COMMAND_NAMES;

class PackageInFramework : public ::testing::Test {
protected:
    // Builds and runs an app on the headless backend with the given frontend hosts, then opens the
    // window labelled "exam". Every test calls this before call(), which needs both the running
    // app and that window.
    void start(std::vector<FrontendHost> hosts) {
        Config config = config_for("exams.kestrova.example", "api.kestrova.example");
        config.frontend.hosts = std::move(hosts);
        framework::Builder builder;
        builder.manage(std::move(config));
        // The handler does no real work: it resolves each known command with null. A "yes" from
        // call() therefore shows that the command passed the access check and reached the handler,
        // not that the command did its job.
        builder.invoke_handler([](framework::Invoke& invoke) {
            for (const std::string_view command : COMMANDS) {
                if (invoke.command() == command) {
                    invoke.resolve(nullptr);
                    return true;
                }
            }
            return false;
        });
        // The grants are added from inside the setup callback, so their result is parked in
        // m_added and checked only after build and run have both returned.
        builder.setup([this](framework::App& app) -> orlu::Result<void> {
            m_added = add_page_capabilities(app);
            return {};
        });
        auto built = builder.build(framework_context(create_context()), m_backend);
        ASSERT_TRUE(built) << built.error().text;
        m_app.emplace(built.value());
        m_app->run([](const framework::App&, framework::RunEvent&) {});
        ASSERT_TRUE(m_added) << m_added.error().text;
        auto window = framework::WebviewWindowBuilder(*m_app, "exam",
                                                      framework::WebviewUrl::app("index.html"))
                          .build();
        ASSERT_TRUE(window) << window.error().text;
    }

    // Whether the page may call the command, or the refusal text.
    std::string call(const std::string& page, std::string_view command,
                     nlohmann::json args = nlohmann::json::object()) {
        // The label must match the one given to the window builder in start(), since the window is
        // found by it.
        auto* exam = m_backend->window("exam");
        const auto id = exam->invoke(page, std::string(command), std::move(args));
        // The invocation is answered while the backend is pumped, so the answer is looked up only
        // afterwards.
        m_backend->pump();
        const auto answer = exam->answer(id);
        if (!answer)
            return "no answer";
        // A refusal is expected to carry a JSON string; get would throw on another type and fail
        // the test.
        return answer->ok ? "yes" : answer->value.get<std::string>();
    }

    // The fixture keeps its own reference to the backend it hands to the builder, so that call()
    // can reach the window and pump messages.
    std::shared_ptr<framework::headless::Backend> m_backend =
        std::make_shared<framework::headless::Backend>();
    // Empty until start() has built the app, because the hosts differ from test to test.
    std::optional<framework::App> m_app;
    orlu::Result<void> m_added;
};

// Runs all five commands from six page addresses, thirty checks in all, and compares the exact
// refusal text. The two frontend addresses differ only in path and get the same commands, which
// shows that a grant covers the whole origin. The same host over plain http gets nothing, because
// the scheme is part of the origin.
TEST_F(PackageInFramework, AdmitsExactlyTheProgramsCommandsPerPageOrigin) {
    start({FrontendHost{"exams.kestrova.example", true}});
    const std::string frontend = "https://exams.kestrova.example/certifications/start";
    const std::string outside = "https://exams.kestrova.example/somewhere-else";
    const std::string local = "http://orlu.localhost/index.html?not-loading";
    const std::string sign_in = "https://accounts.google.com/signin";
    const struct {
        std::string page;
        std::vector<std::string_view> admitted;
    } pages[] = {
        {frontend, {"request_exit", "report_blocked"}},
        {outside, {"request_exit", "report_blocked"}},
        {local, {"request_exit", "briefing", "start_sitting", "try_again"}},
        {sign_in, {}},
        {"about:blank", {}},
        {"http://exams.kestrova.example/certifications/start", {}}, // not the secure origin
    };
    for (const auto& p : pages) {
        for (const std::string_view command : COMMANDS) {
            const bool admitted =
                std::find(p.admitted.begin(), p.admitted.end(), command) != p.admitted.end();
            // Only report_blocked is sent an argument here; the others get an empty object.
            const nlohmann::json args = command == "report_blocked"
                                            ? nlohmann::json{{"action", "paste"}}
                                            : nlohmann::json::object();
            EXPECT_EQ(call(p.page, command, args),
                      admitted ? "yes" : "Command " + std::string(command) + " not allowed by ACL")
                << p.page << " " << command;
        }
        // Zoom is the framework's own command, not one of the five, so it is checked apart. The
        // remote frontend pages may use it and the local page may not.
        const bool zoom = p.page == frontend || p.page == outside;
        EXPECT_EQ(call(p.page, framework::ZOOM_COMMAND, {{"value", 1.25}}),
                  zoom ? "yes"
                       : "Command " + std::string(framework::ZOOM_COMMAND) + " not allowed by ACL")
            << p.page;
    }
    // The local page does hold grants, yet names outside its list get the same refusal as a known
    // command that is not granted.
    EXPECT_EQ(call(local, "leave_now"), "Command leave_now not allowed by ACL");
    EXPECT_EQ(call(local, "dialog:message"), "Command dialog:message not allowed by ACL");
}

// With no hosts the remote grant matches no page, while the bundled page keeps its own commands.
TEST_F(PackageInFramework, CoversNoRemotePageWithoutFrontendHosts) {
    start({});
    EXPECT_EQ(call("https://exams.kestrova.example/certifications", "request_exit"),
              "Command request_exit not allowed by ACL");
    EXPECT_EQ(call("http://orlu.localhost/index.html", "request_exit"), "yes");
}

// Returns the sources that follow one directive name in a policy, in their written order. For
// "default-src 'self'; img-src 'self' data:" and "img-src" it gives "'self'" and "data:". An
// absent directive gives an empty list, and a repeated one would have its lists joined.
std::vector<std::string> directive(std::string_view policy, std::string_view name) {
    const std::string text(policy);
    std::vector<std::string> sources;
    std::size_t start = 0;
    // The last piece has no semicolon, so its end is clamped to the text's size and start then
    // becomes size + 1, which ends the loop. For "a b;c" the pieces are 0 to 3 and 4 to 5, and
    // start finishes at 6.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::istringstream words(text.substr(start, end - start));
        std::string word;
        // The first word must equal the name in full, so a longer directive that merely begins
        // with it is not taken. A blank piece yields no word and is skipped.
        if (words >> word && word == name) {
            while (words >> word)
                sources.push_back(word);
        }
        start = end + 1;
    }
    return sources;
}

TEST(LocalPage, IsServedWithTheTwoScriptHashesAndAFreshNonceEqualToThePages) {
    const StoredPages pages;
    std::uint64_t next = 4242;
    for (int request = 0; request < 2; ++request) {
        // The number source counts up from 4242, so the second request expects 4243. That holds
        // only if each response draws exactly one number and uses it in both the header and the
        // body.
        const auto response = framework::serve_stored_file(pages, SecurityPolicy::text,
                                                           "http://orlu.localhost/index.html",
                                                           [&] { return next++; });
        ASSERT_EQ(response.status, 200);
        const auto policy = response.header("Content-Security-Policy");
        ASSERT_TRUE(policy.has_value());
        const std::string nonce = std::to_string(4242 + request);
        const auto hashes = pages.global_script_hashes();
        // The stored policy text has no script-src, so this directive is added on serving: 'self'
        // first, then the two script hashes in their stored order.
        EXPECT_EQ(
            directive(*policy, "script-src"),
            (std::vector<std::string>{"'self'", std::string(hashes[0]), std::string(hashes[1])}));
        EXPECT_EQ(directive(*policy, "style-src"),
                  (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + nonce + "'"}));
        EXPECT_EQ(directive(*policy, "default-src"), std::vector<std::string>{"'self'"});
        EXPECT_EQ(directive(*policy, "img-src"), (std::vector<std::string>{"'self'", "data:"}));
        const std::string body(response.body.begin(), response.body.end());
        // The style element must carry the same nonce as the header's style-src, and no marker may
        // be left behind.
        EXPECT_NE(body.find("<style nonce=\"" + nonce + "\">"), std::string::npos);
        EXPECT_EQ(body.find("__FRAMEWORK_STYLE_NONCE__"), std::string::npos);
    }
}

// An unknown path is answered with the index page and status 200, not with an error. A query
// string does not change which file is found.
TEST(LocalPage, AnswersEveryPathThatIsNotStoredWithTheLocalPage) {
    const StoredPages pages;
    const auto index = *pages.get("/index.html");
    for (const std::string_view url :
         {"http://orlu.localhost/index.html?not-loading",
          "http://orlu.localhost/index.html?refusal=outdated", "http://orlu.localhost/briefing",
          "http://orlu.localhost/fonts/Missing.woff2", "http://orlu.localhost/"}) {
        // A constant source makes every nonce "7", so the whole body can be compared.
        const auto response =
            framework::serve_stored_file(pages, SecurityPolicy::text, url, [] { return 7; });
        EXPECT_EQ(response.status, 200) << url;
        std::string body(response.body.begin(), response.body.end());
        std::string expected(index.begin(), index.end());
        constexpr std::string_view NONCE = "__FRAMEWORK_STYLE_NONCE__";
        // Builds the expected page by putting "7" in place of each marker. The replacement is one
        // character long, so the search goes on at at + 1, just past it.
        for (auto at = expected.find(NONCE); at != std::string::npos;
             at = expected.find(NONCE, at + 1))
            expected.replace(at, NONCE.size(), "7");
        EXPECT_EQ(body, expected) << url;
    }
    // A stored script comes back byte for byte, without the fallback and without a nonce.
    const auto script = framework::serve_stored_file(pages, SecurityPolicy::text,
                                                     "http://orlu.localhost/briefing.js");
    EXPECT_EQ(std::string(script.body.begin(), script.body.end()), [&] {
        const auto b = *pages.get("/briefing.js");
        return std::string(b.begin(), b.end());
    }());
}

} // namespace
} // namespace orlu::app
