// The client's own decisions over a scripted transport: redirects, the proxy from the environment,
// exclusions, reason phrases.

#include "fake_transport.hpp"
#include "launch_support.hpp"
#include "orlu/app/http.hpp"

#include <gtest/gtest.h>

using namespace orlu;
using namespace orlu::http;
using orlu::testing::answer;
using orlu::testing::environment_of;
using orlu::testing::FakeTransport;

namespace {

class Redirects : public ::testing::Test {
protected:
    Result<Response> send_post(ProxySettings proxy = {}) {
        Client client(std::make_unique<FakeTransport>(m_log), std::move(proxy));
        return client.send(Request{"POST",
                                   "http://127.0.0.1:9/graphql",
                                   {{"Origin", "o"}, {"Content-Type", "application/json"}},
                                   "{}"});
    }
    void redirect(std::uint16_t status, std::string location) {
        m_log->answers.push_back(answer(status, "", {{"location", std::move(location)}}));
    }

    std::shared_ptr<FakeTransport::Log> m_log = std::make_shared<FakeTransport::Log>();
};

} // namespace

TEST_F(Redirects, AreFollowedTenTimes) {
    for (int i = 1; i <= 10; ++i)
        redirect(307, "/hop/" + std::to_string(i));
    m_log->answers.push_back(answer(200, "done"));
    const auto response = send_post();
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body.value(), "done");
    ASSERT_EQ(m_log->seen.size(), 11u);
    EXPECT_EQ(m_log->seen[10].url, "http://127.0.0.1:9/hop/10");
    EXPECT_EQ(m_log->seen[10].method, "POST");
    EXPECT_EQ(m_log->seen[10].body, "{}");
}

TEST_F(Redirects, FailOnTheEleventh) {
    for (int i = 1; i <= 11; ++i)
        redirect(308, "/hop/" + std::to_string(i));
    const auto response = send_post();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text, "too many redirects");
    EXPECT_EQ(m_log->seen.size(), 11u);
}

TEST_F(Redirects, TurnAPostIntoAGetWithoutBodyAfterSeeOther) {
    redirect(303, "http://localhost:8/next?x=1");
    m_log->answers.push_back(answer(200, "ok"));
    ASSERT_TRUE(send_post());
    const auto& second = m_log->seen.at(1);
    EXPECT_EQ(second.method, "GET");
    EXPECT_EQ(second.url, "http://localhost:8/next?x=1");
    EXPECT_TRUE(second.body.empty());
    EXPECT_EQ(second.headers, (std::vector<Header>{{"Origin", "o"}}));
}

TEST_F(Redirects, WithoutALocationAreTheAnswer) {
    m_log->answers.push_back(answer(302, "moved"));
    const auto response = send_post();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302);
}

TEST_F(Redirects, ToAnUnparsableLocationFail) {
    redirect(302, "http://[");
    const auto response = send_post();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text, "redirect failed");
}

TEST_F(Redirects, ChooseTheProxyAgainForEveryHost) {
    ProxySettings proxy{ProxyAddress{"127.0.0.1", 3128, {}, {}}, {"localhost"}};
    redirect(307, "http://localhost:8/elsewhere");
    m_log->answers.push_back(answer(200, "ok"));
    ASSERT_TRUE(send_post(proxy));
    EXPECT_EQ(m_log->seen.at(0).proxy, proxy.proxy);
    EXPECT_FALSE(m_log->seen.at(1).proxy.has_value());
}

TEST(ProxyAddressParsing, AcceptsHttpAddressesOnly) {
    EXPECT_EQ(parse_proxy("http://127.0.0.1:3128"), (ProxyAddress{"127.0.0.1", 3128, {}, {}}));
    EXPECT_EQ(parse_proxy("localhost:8080"), (ProxyAddress{"localhost", 8080, {}, {}}));
    EXPECT_EQ(parse_proxy("http://proxy.local"), (ProxyAddress{"proxy.local", 80, {}, {}}));
    EXPECT_EQ(parse_proxy("http://[::1]:81/"), (ProxyAddress{"::1", 81, {}, {}}));
    EXPECT_EQ(parse_proxy("http://us%40r:p%3Ass@127.0.0.1:1"),
              (ProxyAddress{"127.0.0.1", 1, "us@r", "p:ss"}));
    for (const char* unusable :
         {"", "  ", "http://[", "http://exa mple:1", "socks5://127.0.0.1:1", "https://127.0.0.1:1",
          "http://127.0.0.1:1/path", "http://127.0.0.1:99999", "http://:80"})
        EXPECT_FALSE(parse_proxy(unusable).has_value()) << unusable;
}

TEST(ProxyFromEnvironment, TakesTheFirstUsableVariableInOrder) {
    const auto settings = proxy_from_environment(environment_of({
        {"HTTPS_PROXY", "http://["},
        {"https_proxy", "socks5://127.0.0.1:1"},
        {"http_proxy", "http://127.0.0.1:3128"},
        {"HTTP_PROXY", std::string("http://\xff:1")},
    }));
    EXPECT_EQ(settings.proxy, (ProxyAddress{"127.0.0.1", 3128, {}, {}}));
}

TEST(ProxyFromEnvironment, SkipsAValueThatIsNotUnicode) {
    const auto settings = proxy_from_environment(environment_of({
        {"ALL_PROXY", std::string("http://127.0.0.1:1/\xc3")},
        {"all_proxy", "http://127.0.0.2:2"},
    }));
    EXPECT_EQ(settings.proxy, (ProxyAddress{"127.0.0.2", 2, {}, {}}));
}

TEST(ProxyFromEnvironment, PrefersAllProxyOverTheOthers) {
    const auto settings = proxy_from_environment(environment_of({
        {"http_proxy", "http://127.0.0.1:3"},
        {"ALL_PROXY", "127.0.0.1:1"},
    }));
    EXPECT_EQ(settings.proxy, (ProxyAddress{"127.0.0.1", 1, {}, {}}));
}

TEST(ProxyFromEnvironment, GoesDirectWithNoUsableVariable) {
    EXPECT_EQ(proxy_from_environment(environment_of({{"http_proxy", "http://["}})),
              ProxySettings{});
}

TEST(ProxyFromEnvironment, TakesUpperCaseNoProxyEvenWhenEmpty) {
    const auto settings = proxy_from_environment(environment_of({
        {"http_proxy", "http://127.0.0.1:3128"},
        {"NO_PROXY", ""},
        {"no_proxy", "127.0.0.1"},
    }));
    EXPECT_TRUE(settings.exclusions.empty());
    EXPECT_TRUE(settings.for_host("127.0.0.1").has_value());
}

TEST(ProxyFromEnvironment, FallsBackToLowerCaseNoProxy) {
    const auto settings = proxy_from_environment(environment_of({
        {"http_proxy", "http://127.0.0.1:3128"},
        {"no_proxy", " Example.ORG, .internal ,*.corp,[::1]"},
    }));
    EXPECT_EQ(settings.exclusions,
              (std::vector<std::string>{"example.org", "internal", "corp", "::1"}));
}

TEST(ProxyFromEnvironment, IgnoresEmptyExclusions) {
    struct Case {
        const char* no_proxy;
        std::vector<std::string> exclusions;
    };
    const Case cases[] = {
        {",", {}},
        {"a,,b", {"a", "b"}},
        {" , ,\t", {}},
        {"[]", {}},
        {"a,[],b", {"a", "b"}},
        {".,*.", {}},
        {"*.[],.[]", {}},
        {",example.org,", {"example.org"}},
    };
    for (const auto& c : cases) {
        const auto settings = proxy_from_environment(
            environment_of({{"http_proxy", "http://127.0.0.1:3128"}, {"NO_PROXY", c.no_proxy}}));
        EXPECT_EQ(settings.exclusions, c.exclusions) << c.no_proxy;
        // A name with a final dot is proxied unless a real exclusion names it.
        EXPECT_TRUE(settings.for_host("other.test.").has_value()) << c.no_proxy;
    }
}

TEST(ProxyExclusions, MatchTheHostAndItsSubdomains) {
    ProxySettings settings{ProxyAddress{"127.0.0.1", 3128, {}, {}},
                           {"example.org", "10.0.0.1", "::1"}};
    struct Case {
        const char* host;
        bool proxied;
    };
    for (const auto& c :
         {Case{"example.org", false}, Case{"API.Example.org", false}, Case{"badexample.org", true},
          Case{"example.org.evil", true}, Case{"10.0.0.1", false}, Case{"10.0.0.10", true},
          Case{"[::1]", false}, Case{"other.test", true}})
        EXPECT_EQ(settings.for_host(c.host).has_value(), c.proxied) << c.host;
    settings.exclusions = {"*"};
    EXPECT_FALSE(settings.for_host("anything").has_value());
}

TEST(HeadFields, ReadEveryShapeOfLine) {
    struct Case {
        const char* head;
        std::vector<Header> fields;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nX-A: b\r\n \r\n\r\n", {{"X-A", "b"}}},
        {"HTTP/1.1 200 OK\r\nX-A: b\r\n\t \t\r\n\r\n", {{"X-A", "b"}}},
        {"HTTP/1.1 200 OK\r\nX-A: b\r\n\t c  d \r\nX-B: e\r\n\r\n",
         {{"X-A", "b c  d"}, {"X-B", "e"}}},
        {"HTTP/1.1 200 OK\r\nX-A:\r\n  b\r\n\r\n", {{"X-A", "b"}}},
        {"HTTP/1.1 200 OK\r\n  before any header\r\nX-A: b\r\n\r\n", {{"X-A", "b"}}},
        {"HTTP/1.1 200 OK\r\nno colon\r\nX-A:  b  \r\n", {{"X-A", "b"}}},
        {"HTTP/1.1 200 OK\nX-A: b\nX-B:c\n\n", {{"X-A", "b"}, {"X-B", "c"}}},
        {"HTTP/1.1 200 OK\r\nX-A: a:b: c\r\n:\r\n", {{"X-A", "a:b: c"}, {"", ""}}},
        {"HTTP/1.1 200 OK\r\n \r\n\t\r\n", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(head_fields(c.head), c.fields) << c.head;
}

TEST(AnswerReader, TakesTheFinalHeadAfterAnInterimOne) {
    AnswerReader reader;
    for (const std::string_view line : {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n"})
        ASSERT_TRUE(reader.head_line(line));
    EXPECT_FALSE(reader.head_done());
    for (const std::string_view line : {"HTTP/1.1 201 Created\r\n", "X-A: b\r\n", " \r\n", "\r\n"})
        ASSERT_TRUE(reader.head_line(line));
    EXPECT_TRUE(reader.head_done());
    EXPECT_EQ(reader.status(), 201);
    EXPECT_EQ(reader.headers(), (std::vector<Header>{{"X-A", "b"}}));
}

TEST(AnswerReader, StopsAtTheLimits) {
    AnswerReader reader;
    ASSERT_TRUE(reader.head_line("HTTP/1.1 200 OK\r\n"));
    const std::string filler = "X-F: " + std::string(MAX_HEAD_BYTES, 'f') + "\r\n";
    EXPECT_FALSE(reader.head_line(filler));
    EXPECT_TRUE(reader.head_overflow());
    EXPECT_EQ(reader.head_bytes(), 17 + filler.size());

    AnswerReader body;
    EXPECT_TRUE(body.body_piece(std::string(MAX_BODY_BYTES, ' ')));
    EXPECT_FALSE(body.body_piece("x"));
    EXPECT_TRUE(body.body_overflow());
    EXPECT_EQ(body.body().size(), MAX_BODY_BYTES);
}

TEST(StatusText, HasTheStandardPhraseOrSaysItIsUnknown) {
    EXPECT_EQ(status_text(200), "200 OK");
    EXPECT_EQ(status_text(502), "502 Bad Gateway");
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
    EXPECT_EQ(status_text(299), "299 <unknown status code>");
}
