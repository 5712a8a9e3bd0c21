// One launch attempt over a scripted transport: the request it sends and how every answer sorts.

#include "fake_transport.hpp"
#include "fakes/log_capture.hpp"
#include "launch_support.hpp"
#include "orlu/app/launcher.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orlu;
using namespace orlu::app;
using orlu::testing::answer;
using orlu::testing::FakeTransport;
using orlu::testing::json_error_of;

namespace {

constexpr std::string_view ENDPOINT = "https://api.example.test/graphql";

class OneAttempt : public ::testing::Test {
protected:
    LaunchResult attempt_with(Result<http::Response> reply) {
        m_log->answers.push_back(std::move(reply));
        auto agent = launch_agent(std::make_unique<FakeTransport>(m_log),
                                  [](std::string_view) { return std::nullopt; });
        return request_launch(agent, ENDPOINT);
    }

    std::shared_ptr<FakeTransport::Log> m_log = std::make_shared<FakeTransport::Log>();
};

} // namespace

TEST(LaunchQuery, IsTheFixedMutationOf108Characters) {
    EXPECT_EQ(LAUNCH_QUERY.size(), 108u);
    EXPECT_EQ(std::count(LAUNCH_QUERY.begin(), LAUNCH_QUERY.end(), '\n'), 4);
    EXPECT_NE(LAUNCH_QUERY.back(), '\n');
    EXPECT_TRUE(LAUNCH_QUERY.starts_with("mutation LaunchCertificationExamEnvironment {\n"
                                         "  launchCertificationExamEnvironment {\n"
                                         "    launch { id }\n"));
}

TEST(LaunchBody, IsTheIndentedObjectOf129Bytes) {
    const std::string expected =
        "{\n  \"query\": \"mutation LaunchCertificationExamEnvironment {\\n"
        "  launchCertificationExamEnvironment {\\n    launch { id }\\n"
        "  }\\n}\"\n}";
    EXPECT_EQ(launch_body(), expected);
    EXPECT_EQ(launch_body().size(), 129u);
}

TEST(LaunchUserAgent, NamesTheVersionAndPlatform) {
    EXPECT_EQ(launch_user_agent(), "KestrovaLockway/1.0.2 (windows)");
}

TEST_F(OneAttempt, SendsOneFixedPostWithOriginAgentAndJsonType) {
    (void)attempt_with(
        answer(200, R"({"data":{"launchCertificationExamEnvironment":{"launch":{"id":"x"}}}})"));
    ASSERT_EQ(m_log->seen.size(), 1u);
    const auto& seen = m_log->seen[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.url, ENDPOINT);
    EXPECT_EQ(seen.body, launch_body());
    const std::vector<http::Header> expected = {
        {"Origin", "kestrova-lockway://launch"},
        {"User-Agent", "KestrovaLockway/1.0.2 (windows)"},
        {"Content-Type", "application/json; charset=utf-8"},
    };
    EXPECT_EQ(seen.headers, expected);
    EXPECT_FALSE(seen.proxy.has_value());
    // The whole attempt has ten seconds.
    EXPECT_GT(seen.time_left, std::chrono::milliseconds(9'000));
    EXPECT_LE(seen.time_left, std::chrono::milliseconds(10'000));
}

namespace {

struct AnswerCase {
    const char* name;
    std::uint16_t status;
    std::string body;
    LaunchResult expected;
};

LaunchResult id(std::string value) {
    return value;
}

std::vector<AnswerCase> answer_cases() {
    const std::string no_launch = "the answer has no launch";
    const std::string html = "<html><body>Bad gateway</body></html>";
    const std::string trailing = R"({"data":null} x)";
    return {
        {"StatusIsNotConsulted", 500, R"({"errors":[{"message":"x"}]})", LaunchError::refused("x")},
        {"EmptyIdIsAccepted", 200,
         R"({"data":{"launchCertificationExamEnvironment":{"launch":{"id":""}}}})", id("")},
        {"EmptyErrorsLeaveTheId", 200,
         R"({"errors":[],"data":{"launchCertificationExamEnvironment":{"launch":{"id":"L-1"}}}})",
         id("L-1")},
        {"OutdatedAnywhereWins", 200,
         R"({"errors":[{"message":"a"},{"message":"b","extensions":{"code":"OUTDATED"}}]})",
         LaunchError::outdated()},
        {"OutdatedIsCaseSensitive", 200,
         R"({"errors":[{"message":"old","extensions":{"code":"outdated"}}]})",
         LaunchError::refused("old")},
        {"MessagesJoinWithSemicolonSpace", 200, R"({"errors":[{"message":""},{"message":"b"}]})",
         LaunchError::refused("; b")},
        {"NonStringMessageIsSkipped", 200, R"({"errors":[{"message":5}]})",
         LaunchError::refused("")},
        {"EmptyErrorObjectGivesEmptyText", 200, R"({"errors":[{}]})", LaunchError::refused("")},
        {"NonObjectErrorsAreSkipped", 200, R"({"errors":[3,"s",{"message":"m"}]})",
         LaunchError::refused("m")},
        {"ErrorsWinOverAnId", 200,
         R"({"errors":[{"message":"x"}],"data":{"launchCertificationExamEnvironment":{"launch":{"id":"L"}}}})",
         LaunchError::refused("x")},
        {"NullErrorsWithoutData", 200, R"({"errors":null})", LaunchError::unreachable(no_launch)},
        {"ObjectErrorsWithoutData", 200, R"({"errors":{"message":"x"}})",
         LaunchError::unreachable(no_launch)},
        {"AnArrayAnswer", 200, R"([1,2])", LaunchError::unreachable(no_launch)},
        {"ANumberId", 200, R"({"data":{"launchCertificationExamEnvironment":{"launch":{"id":7}}}})",
         LaunchError::unreachable(no_launch)},
        {"AStepThroughANonObject", 200, R"({"data":{"launchCertificationExamEnvironment":[1]}})",
         LaunchError::unreachable(no_launch)},
        {"WhitespaceMayFollowTheValue", 200, "{\"data\":null} \r\n\t",
         LaunchError::unreachable(no_launch)},
        {"HtmlBadGateway", 502, html,
         LaunchError::unreachable("HTTP 502 Bad Gateway, and no GraphQL answer: json: " +
                                  json_error_of(html))},
        {"TextAfterTheValue", 200, trailing,
         LaunchError::unreachable("HTTP 200 OK, and no GraphQL answer: json: " +
                                  json_error_of(trailing))},
        {"UnknownStatusCode", 599, "",
         LaunchError::unreachable("HTTP 599 <unknown status code>, and no GraphQL answer: json: " +
                                  json_error_of(""))},
    };
}

class AnAnswer : public OneAttempt, public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

TEST_P(AnAnswer, SortsIntoOneResult) {
    const auto& c = GetParam();
    EXPECT_EQ(attempt_with(answer(c.status, c.body)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, AnAnswer, ::testing::ValuesIn(answer_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(OneAttempt, LogsNothing) {
    orlu::testing::LogCapture capture("trace");
    (void)attempt_with(Error{"connection failed"});
    (void)attempt_with(answer(502, "<html>"));
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(OneAttempt, ReportsAFailureWithoutAResponseAlone) {
    EXPECT_EQ(attempt_with(Error{"timeout: global"}),
              LaunchResult(LaunchError::unreachable("timeout: global")));
}

TEST_F(OneAttempt, ReportsABodyThatCouldNotBeReadAfterTheStatus) {
    http::Response response{200, {}, Error{http::body_too_big()}};
    EXPECT_EQ(attempt_with(std::move(response)),
              LaunchResult(LaunchError::unreachable(
                  "HTTP 200 OK, and no GraphQL answer: the response body is larger than request "
                  "limit: 10485760")));
}

TEST(JsonReaderDescription, CarriesLineAndColumn) {
    EXPECT_NE(json_error_of("{\n  x").find("line 2, column 3"), std::string::npos)
        << json_error_of("{\n  x");
}

TEST(LaunchErrorDebugForm, QuotesAndEscapesThePayload) {
    EXPECT_EQ(debug_form(LaunchError::unreachable("timeout: global")),
              "Unreachable(\"timeout: global\")");
    EXPECT_EQ(debug_form(LaunchError::refused("say \"no\"\\\n\t\r")),
              "Refused(\"say \\\"no\\\"\\\\\\n\\t\\r\")");
    EXPECT_EQ(debug_form(LaunchError::refused(std::string("a\0b\x01\x7f", 5))),
              "Refused(\"a\\0b\\u{1}\\u{7f}\")");
    EXPECT_EQ(debug_form(LaunchError::refused("é ✓")), "Refused(\"é ✓\")");
    EXPECT_EQ(debug_form(LaunchError::outdated()), "Outdated");
}

TEST(LaunchErrorDebugForm, WritesEveryOtherUnprintableCharacterAsItsCode) {
    // Line separator, zero-width space, byte-order mark, soft hyphen, no-break space.
    EXPECT_EQ(debug_form(LaunchError::refused("a\u2028b\u200Bc\uFEFFd\u00ADe\u00A0f g")),
              "Refused(\"a\\u{2028}b\\u{200b}c\\u{feff}d\\u{ad}e\\u{a0}f g\")");
    EXPECT_EQ(debug_form(LaunchError::unreachable("\u2029\U000F0000\u0378")),
              "Unreachable(\"\\u{2029}\\u{f0000}\\u{378}\")");
}

TEST(RetryDelay, DoublesFromFourAndStopsAtSixty) {
    using std::chrono::seconds;
    EXPECT_EQ(retry_delay(0), seconds(2));
    EXPECT_EQ(retry_delay(1), seconds(4));
    EXPECT_EQ(retry_delay(2), seconds(8));
    EXPECT_EQ(retry_delay(3), seconds(16));
    EXPECT_EQ(retry_delay(4), seconds(32));
    EXPECT_EQ(retry_delay(5), seconds(60));
    EXPECT_EQ(retry_delay(6), seconds(60));
    EXPECT_EQ(retry_delay(4'000'000'000u), seconds(60));
}

TEST(LaunchedScript, PassesTheIdAsAJsonString) {
    EXPECT_EQ(launched_script("abc"), R"(window.__orluLaunched && window.__orluLaunched("abc");)");
    EXPECT_EQ(launched_script(""), R"(window.__orluLaunched && window.__orluLaunched("");)");
    EXPECT_EQ(launched_script("a\"b\nc"),
              R"(window.__orluLaunched && window.__orluLaunched("a\"b\nc");)");
    EXPECT_EQ(
        launched_script(std::string("\\/\b\f\r\t\x01\x1f\0", 9)),
        R"(window.__orluLaunched && window.__orluLaunched("\\/\b\f\r\t\u0001\u001f\u0000");)");
    EXPECT_EQ(launched_script("é\u2028\u2029"),
              "window.__orluLaunched && window.__orluLaunched(\"é\u2028\u2029\");");
}
