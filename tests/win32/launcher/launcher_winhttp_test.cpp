// The WinHTTP transport under Wine, against the loopback server that the test's script started:
// the request on the wire, the answers and the limits.

#include "orlu/app/launcher.hpp"
#include "unit/launcher/launch_support.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orlu;
using namespace orlu::app;
using namespace std::chrono_literals;

namespace {

// The tests build a launch agent on the system transport and send to the loopback server whose
// port the environment gives. Answers and failures both come back as a LaunchResult, so a check
// can compare one whole result.
class WinHttpLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("ORLU_LAUNCH_TEST_PORT");
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without a
        // port.
        ASSERT_NE(port, nullptr) << "run through run_with_server.sh, which starts the server";
        m_port = port;
        m_base = "http://127.0.0.1:" + m_port;
    }
    http::Client agent(std::chrono::milliseconds timeout = 5s,
                       orlu::testing::Variables variables = {}) {
        return launch_agent(http::make_system_transport({}),
                            orlu::testing::environment_of(std::move(variables)), timeout);
    }
    std::string url(std::string_view path) const { return m_base + std::string(path); }

    std::string m_port;
    std::string m_base;
};

// The server echoes the request's bytes as the message of a GraphQL error.
std::string echoed_request(const LaunchResult& result) {
    const auto* error = std::get_if<LaunchError>(&result);
    // A wrong kind of result becomes readable text and not a failure here, so the caller's check
    // fails and prints what came back.
    if (error == nullptr || error->kind != LaunchError::Kind::Refused)
        return "(not an echo: " + (error ? debug_form(*error) : std::get<std::string>(result)) +
               ")";
    return error->text;
}

} // namespace

TEST_F(WinHttpLaunch, SendsTheFixedPostWithItsHeaders) {
    auto client = agent();
    const auto request = echoed_request(request_launch(client, url("/graphql")));
    EXPECT_TRUE(request.starts_with("POST /graphql HTTP/1.1\r\n")) << request;
    // Each line is sought with the line break on both sides, so part of a longer header cannot
    // match by accident. The 129 is the length of the body in bytes, so a change to launch_body()
    // has to change it too.
    const std::string lines[] = {
        "\r\nOrigin: kestrova-lockway://launch\r\n",
        "\r\nUser-Agent: KestrovaLockway/1.0.2 (windows)\r\n",
        "\r\nContent-Type: application/json; charset=utf-8\r\n", "\r\nContent-Length: 129\r\n",
        "\r\nHost: 127.0.0.1:" + std::string(std::getenv("ORLU_LAUNCH_TEST_PORT")) + "\r\n"};
    for (const auto& line : lines)
        EXPECT_NE(request.find(line), std::string::npos) << line << " in " << request;
    EXPECT_EQ(request.find("Cookie"), std::string::npos) << request;
    EXPECT_TRUE(request.ends_with("\r\n\r\n" + launch_body())) << request;
}

TEST_F(WinHttpLaunch, ReadsAnErrorStatusLikeAnyAnswer) {
    auto client = agent();
    EXPECT_EQ(request_launch(client, url("/html")),
              LaunchResult(LaunchError::unreachable(
                  "HTTP 502 Bad Gateway, and no GraphQL answer: json: " +
                  orlu::testing::json_error_of("<html>bad gateway</html>"))));
}

TEST_F(WinHttpLaunch, FollowsTenRedirectsAndRefusesTheEleventh) {
    auto client = agent();
    // The server counts upwards: from /hop/1, ten redirects end at /hop/11, which answers. From
    // /hop/0 it would take eleven, one over the limit. The method and the body must survive the
    // hops.
    const auto after_ten = echoed_request(request_launch(client, url("/hop/1")));
    EXPECT_TRUE(after_ten.starts_with("POST /hop/11 HTTP/1.1\r\n")) << after_ten;
    EXPECT_TRUE(after_ten.ends_with(launch_body())) << after_ten;
    EXPECT_EQ(request_launch(client, url("/hop/0")),
              LaunchResult(LaunchError::unreachable("too many redirects")));
}

TEST_F(WinHttpLaunch, RefusesABodyOverTheLimit) {
    auto client = agent();
    // The limit is 10 * 1024 * 1024 = 10485760 bytes. The status is 200, so it is the size alone
    // that turns the answer into an error.
    EXPECT_EQ(request_launch(client, url("/big")),
              LaunchResult(LaunchError::unreachable(
                  "HTTP 200 OK, and no GraphQL answer: the response body is larger than request "
                  "limit: 10485760")));
}

TEST_F(WinHttpLaunch, RefusesAHeadOverSixtyFourKibibytes) {
    auto client = agent();
    const auto result = request_launch(client, url("/bighead"));
    const auto* error = std::get_if<LaunchError>(&result);
    ASSERT_NE(error, nullptr);
    // The size received stands between the two checked parts and is left open; the limit is 64 *
    // 1024 = 65536.
    EXPECT_TRUE(error->text.starts_with("response header is too big: ")) << error->text;
    EXPECT_TRUE(error->text.ends_with(" > 65536")) << error->text;
}

TEST_F(WinHttpLaunch, GivesUpOnASilentServer) {
    auto client = agent(500ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request_launch(client, url("/silent")),
              LaunchResult(LaunchError::unreachable("timeout: global")));
    // The bound leaves room for a slow machine yet stays below the agent's default of 5 s, so
    // falling back to that default would show.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

// The malformed HTTPS_PROXY must not disturb a plain http request, which goes by http_proxy.
TEST_F(WinHttpLaunch, GoesThroughTheProxyFromTheEnvironment) {
    // The loopback server is its own proxy here: a request through it names the whole address.
    // The endpoint names the host differently from the proxy, as WinHTTP under Wine otherwise takes
    // the proxy for the server itself.
    auto client = agent(5s, {{"HTTPS_PROXY", "http://["}, {"http_proxy", m_base}});
    const std::string endpoint = "http://localhost:" + m_port + "/graphql";
    const auto request = echoed_request(request_launch(client, endpoint));
    EXPECT_TRUE(request.starts_with("POST " + endpoint + " HTTP/1.1\r\n")) << request;
}

TEST_F(WinHttpLaunch, GoesDirectForAnExcludedHost) {
    auto client = agent(5s, {{"http_proxy", m_base}, {"NO_PROXY", "127.0.0.1"}, {"no_proxy", ""}});
    const auto request = echoed_request(request_launch(client, url("/graphql")));
    // A bare path in the request line means the server was addressed directly; through the proxy
    // it would be the whole address, as in the test before.
    EXPECT_TRUE(request.starts_with("POST /graphql HTTP/1.1\r\n")) << request;
}
