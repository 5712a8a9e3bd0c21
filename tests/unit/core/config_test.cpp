#include "orlu/base/process.hpp"
#include "orlu/core/build_settings.hpp"
#include "orlu/core/config.hpp"

#include <gtest/gtest.h>
#include <string>

using namespace orlu;

namespace {

// A frontend like the built-in one, plus a plain-http host on a port and an IPv6 host, so that
// every rule of the policy has something to match.
FrontendSettings exam_frontend() {
    FrontendSettings settings = frontend_for("exams.test");
    settings.hosts.push_back(FrontendHost{.host = "dev.test:8080", .secure = false});
    settings.hosts.push_back(FrontendHost{.host = "[::1]:9000", .secure = false});
    settings.sign_in_hosts = {"signin.test", "sso.school.test", "launch.test", "edu.test"};
    return settings;
}

Url parsed(const std::string& text) {
    std::optional<Url> url = parse_url(text);
    EXPECT_TRUE(url.has_value()) << text;
    return url ? *url : *parse_url("about:blank");
}

struct PolicyCase {
    const char* url;
    UrlDecision expected;
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.url;
}

class UrlPolicyDecides : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(UrlPolicyDecides, AsTheTableSays) {
    const PolicyCase& c = GetParam();
    EXPECT_EQ(variant_name(url_policy(exam_frontend(), parsed(c.url))), variant_name(c.expected))
        << c.url;
}

constexpr UrlDecision Allow = UrlDecision::Allow;
constexpr UrlDecision SendBack = UrlDecision::SendBack;
constexpr UrlDecision Block = UrlDecision::Block;

INSTANTIATE_TEST_SUITE_P(
    ExamPaths, UrlPolicyDecides,
    ::testing::Values(PolicyCase{"https://exams.test/certifications/abc", Allow},
                      PolicyCase{"https://exams.test/certifications", Allow},
                      PolicyCase{"https://exams.test/certifications/", Allow},
                      PolicyCase{"https://exams.test/login?next=%2F#top", Allow},
                      PolicyCase{"https://exams.test/oauth/callback", Allow},
                      PolicyCase{"https://exams.test/change-password/x/y", Allow},
                      PolicyCase{"https://exams.test/certificationsx", SendBack},
                      PolicyCase{"https://exams.test/", SendBack},
                      PolicyCase{"https://exams.test", SendBack},
                      PolicyCase{"https://exams.test/Login", SendBack},
                      PolicyCase{"https://exams.test/oauth", SendBack},
                      // The path is compared as serialized: an encoded slash is no separator.
                      PolicyCase{"https://exams.test/certifications%2Fabc", SendBack},
                      // Dot segments are resolved before the policy sees the path.
                      PolicyCase{"https://exams.test/certifications/../login", Allow},
                      PolicyCase{"https://exams.test/certifications/../admin", SendBack}));

INSTANTIATE_TEST_SUITE_P(
    HostsAndPorts, UrlPolicyDecides,
    ::testing::Values(PolicyCase{"http://exams.test/certifications", Block},
                      PolicyCase{"https://exams.test:8443/certifications", Block},
                      PolicyCase{"https://exams.test:443/certifications", Allow},
                      PolicyCase{"https://EXAMS.Test/certifications", Allow},
                      PolicyCase{"https://exams.test./certifications", Block},
                      PolicyCase{"https://user:secret@exams.test/certifications", Allow},
                      PolicyCase{"https://user:secret@exams.test/", SendBack},
                      PolicyCase{"http://dev.test:8080/login", Allow},
                      PolicyCase{"https://dev.test:8080/login", Allow},
                      PolicyCase{"http://dev.test:8080/", SendBack},
                      PolicyCase{"http://dev.test/login", Block},
                      PolicyCase{"http://[0:0::1]:9000/login", Allow},
                      PolicyCase{"http://[::1]/login", Block},
                      PolicyCase{"wss://exams.test/certifications", Block},
                      PolicyCase{"ftp://exams.test/certifications", Block},
                      PolicyCase{"https://127.0.0.1/certifications", Block}));

INSTANTIATE_TEST_SUITE_P(SignInHosts, UrlPolicyDecides,
                         ::testing::Values(PolicyCase{"https://signin.test/", Allow},
                                           PolicyCase{"https://accounts.signin.test/o/oauth2",
                                                      Allow},
                                           PolicyCase{"https://SIGNIN.TEST/x", Allow},
                                           PolicyCase{"https://signin.test:8443/", Allow},
                                           PolicyCase{"http://signin.test/", Block},
                                           PolicyCase{"http://accounts.signin.test/", Block},
                                           PolicyCase{"https://xsignin.test/", Block},
                                           PolicyCase{"https://signin.test.evil.test/", Block},
                                           PolicyCase{"https://signin.test./", Block},
                                           PolicyCase{"https://edu.test/", Allow},
                                           PolicyCase{"wss://signin.test/", Block}));

INSTANTIATE_TEST_SUITE_P(
    OtherSchemes, UrlPolicyDecides,
    ::testing::Values(PolicyCase{"about:blank", Allow}, PolicyCase{"about:srcdoc", Allow},
                      PolicyCase{"about:config", Allow},
                      PolicyCase{"data:text/html,<p>hi</p>", Block},
                      PolicyCase{"blob:https://exams.test/5c7e0f0e", Block},
                      PolicyCase{"javascript:alert(1)", Block},
                      PolicyCase{"file:///etc/passwd", Block},
                      PolicyCase{"file://server/share/certifications", Block},
                      PolicyCase{"mailto:someone@exams.test", Block},
                      PolicyCase{"orlu://localhost/index.html", Allow},
                      PolicyCase{"orlu://localhost/anything?refusal=outdated", Allow},
                      PolicyCase{"http://orlu.localhost/briefing.js?x=1#y", Allow},
                      PolicyCase{"http://orlu.localhost:5173/", Allow},
                      PolicyCase{"https://orlu.localhost/", Block},
                      PolicyCase{"http://evil.orlu.localhost/", Block}));

TEST(UrlPolicy, SendsBackEveryPathWhenThereAreNoExamPaths) {
    FrontendSettings settings = exam_frontend();
    settings.exam_paths.clear();
    EXPECT_EQ(url_policy(settings, parsed("https://exams.test/certifications")),
              UrlDecision::SendBack);
}

TEST(UrlPolicy, NeverMatchesAnEntryWrittenInUpperCase) {
    FrontendSettings settings = exam_frontend();
    settings.hosts = {FrontendHost{.host = "Exams.test", .secure = true}};
    EXPECT_EQ(url_policy(settings, parsed("https://exams.test/certifications")),
              UrlDecision::Block);
}

TEST(UrlPolicy, TakesTheFirstMatchingEntryForHttps) {
    // Over https an entry matches whatever its secure flag says; over http only an insecure one.
    FrontendSettings settings = exam_frontend();
    settings.hosts = {FrontendHost{.host = "exams.test", .secure = false}};
    EXPECT_EQ(url_policy(settings, parsed("https://exams.test/login")), UrlDecision::Allow);
    EXPECT_EQ(url_policy(settings, parsed("http://exams.test/login")), UrlDecision::Allow);
}

struct LocalCase {
    const char* url;
    bool local;
};

TEST(LocalPages, AreTheFrameworksTwoOriginsOnly) {
    const LocalCase cases[] = {
        {"orlu://localhost/", true},
        {"orlu://other/x", true},
        {"http://orlu.localhost/", true},
        {"http://ORLU.localhost:8080/x?y", true},
        {"https://orlu.localhost/", false},
        {"http://orlu.localhost.evil.test/", false},
        {"http://localhost/", false},
        {"orlux://localhost/", false},
        {"about:blank", false},
    };
    for (const LocalCase& c : cases)
        EXPECT_EQ(is_local_page(parsed(c.url)), c.local) << c.url;
}

TEST(UrlParsing, RefusesTextThatIsNoAddress) {
    const std::string cases[] = {
        "",
        "not a url",
        "/certifications",
        "https://exa mple.test/",
        "http://[::1/",
        "https://exams.test:99999/",
        "https://exams.test/\xff\xfe",
        std::string("https://exams.test/\xc3", 20),
        std::string("https://ex\0ams.test/", 20),
        "https://%zz/",
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(parse_url(text).has_value()) << text;
}

TEST(UrlParsing, DecidesOnArbitraryBytesWithoutFailing) {
    // Fragments of addresses glued together by a fixed pseudo-random sequence: every text either
    // does not parse or gets a decision, and a text that parses serializes to one that parses
    // again.
    const std::string fragments[] = {"https://",
                                     "http://",
                                     "orlu://",
                                     "about:",
                                     "exams.test",
                                     ":443",
                                     ":0",
                                     "@",
                                     "/",
                                     "%",
                                     "%2e",
                                     "..",
                                     "?",
                                     "#",
                                     "[::1]",
                                     "\xff",
                                     std::string("\0", 1),
                                     "\t",
                                     "é",
                                     "xn--",
                                     "signin.test",
                                     ".",
                                     "\\",
                                     "\x7f",
                                     "\xc3"};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const FrontendSettings settings = exam_frontend();
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const std::uint32_t pieces = 1 + next() % 8;
        for (std::uint32_t p = 0; p < pieces; ++p)
            text += fragments[next() % std::size(fragments)];
        const std::optional<Url> url = parse_url(text);
        if (!url)
            continue;
        const UrlDecision decision = url_policy(settings, *url);
        EXPECT_TRUE(decision == UrlDecision::Allow || decision == UrlDecision::SendBack ||
                    decision == UrlDecision::Block);
        const std::optional<Url> again = parse_url(url->get_href());
        ASSERT_TRUE(again.has_value()) << text;
        EXPECT_EQ(url_policy(settings, *again), decision) << text;
    }
}

TEST(UrlParsing, TreatsControlCharactersAsTheStandardDoes) {
    // Leading and trailing C0 controls are stripped, tabs and line feeds removed, the rest encoded.
    EXPECT_EQ(parsed("\x01 https://exams.test/certifications \x1f").get_href(),
              "https://exams.test/certifications");
    EXPECT_EQ(parsed("https://exams.test/certi\tfica\ntions").get_href(),
              "https://exams.test/certifications");
    EXPECT_EQ(parsed("https://exams.test/a\x01\x7f").get_href(), "https://exams.test/a%01%7F");
    EXPECT_EQ(url_policy(exam_frontend(), parsed("https://exams.test/certifications\x01x")),
              UrlDecision::SendBack);
}

TEST(UrlParsing, KeepsNonAsciiPathsEncodedAndHostsInPunycode) {
    const Url url = parsed("https://Bücher.test/prüfung");
    EXPECT_EQ(url.get_hostname(), "xn--bcher-kva.test");
    EXPECT_EQ(url.get_pathname(), "/pr%C3%BCfung");
}

TEST(FrontendOrigins, AreOnePerHostInOrder) {
    const std::vector<FrontendHost> hosts = {{.host = "exams.test", .secure = true},
                                             {.host = "dev.test:8080", .secure = false}};
    EXPECT_EQ(frontend_origins(hosts),
              (std::vector<std::string>{"https://exams.test", "http://dev.test:8080"}));
    EXPECT_TRUE(frontend_origins({}).empty());
}

TEST(BuiltInConfig, HoldsTheBuildsAddresses) {
    const Config config = built_in_config();
    const std::string web = std::string(build::WEB_APP_HOST);
    EXPECT_EQ(config.start_url.get_href(), "https://" + web + "/certifications/");
    ASSERT_TRUE(config.api_url.has_value());
    EXPECT_EQ(config.api_url->get_href(), "https://" + std::string(build::API_HOST) + "/graphql");
    EXPECT_EQ(config.tick_interval_ms, 1000u);
    EXPECT_EQ(frontend_origins(config.frontend.hosts), std::vector<std::string>{"https://" + web});
    EXPECT_EQ(config.frontend.hosts, (std::vector<FrontendHost>{{.host = web, .secure = true}}));
    EXPECT_EQ(
        config.frontend.exam_paths,
        (std::vector<std::string>{"/certifications", "/login", "/forgot-password",
                                  "/oauth/callback", "/select-organization", "/change-password"}));
    ASSERT_EQ(config.frontend.sign_in_hosts.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(config.frontend.sign_in_hosts[i], build::SIGN_IN_HOSTS[i]);
}

TEST(BuiltInConfig, AdmitsItsOwnStartPageAndRefusesPlainHttp) {
    const Config config = built_in_config();
    EXPECT_EQ(url_policy(config.frontend, config.start_url), UrlDecision::Allow);
    Url insecure = config.start_url;
    ASSERT_TRUE(insecure.set_protocol("http"));
    EXPECT_EQ(url_policy(config.frontend, insecure), UrlDecision::Block);
}

TEST(BuiltInOptions, FollowTheBuildForTheLockdown) {
    const ShellOptions options = built_in_options();
    EXPECT_EQ(options.watchdog_seconds, 30u);
    EXPECT_TRUE(options.refuse_virtual_machine);
    EXPECT_TRUE(options.refuse_remote_session);
    EXPECT_EQ(options.lockdown, build::LOCKDOWN);
#ifdef _WIN32
    EXPECT_TRUE(options.lockdown);
#else
    EXPECT_FALSE(options.lockdown);
#endif
    EXPECT_FALSE(options.report_only);
    EXPECT_TRUE(options.briefing);
    EXPECT_FALSE(options.devtools);
}

struct ExitCalled {
    int code;
};

[[noreturn]] void throw_exit(int code) {
    throw ExitCalled{code};
}

TEST(BuiltInConfig, EndsWithStaticUrlWhenAHostDoesNotParse) {
    const auto previous = process::set_exit_hook(&throw_exit);
    ::testing::internal::CaptureStderr();
    int code = -1;
    try {
        (void)config_for("exams.test", "bad host");
    } catch (const ExitCalled& exit) {
        code = exit.code;
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    process::set_exit_hook(previous);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(printed, "static URL\n");
}

} // namespace
