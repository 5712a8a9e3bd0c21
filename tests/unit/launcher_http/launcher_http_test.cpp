// The launch attempt through the system transport against servers on loopback: the bytes on the
// wire, answers of every shape, the limits, the time-out, redirects, TLS and the proxy.

#include "orlu/app/launcher.hpp"
#include "raw_server.hpp"
#include "signed_certificate.hpp"
#include "unit/launcher/launch_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace orlu;
using namespace orlu::app;
using namespace std::chrono_literals;
using orlu::testing::environment_of;
using orlu::testing::id_answer;
using orlu::testing::json_error_of;
using orlu::testing::RawServer;
using orlu::testing::Variables;

namespace {

// Nothing in these tests may leave loopback, also not through a proxy the machine has configured.
const bool proxy_variables_cleared = [] {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                             "http_proxy", "NO_PROXY", "no_proxy"})
        ::unsetenv(name);
    return true;
}();

http::Client agent(Variables variables = {}, std::chrono::milliseconds timeout = 5s,
                   std::string ca_file = {}) {
    return launch_agent(http::make_system_transport({std::move(ca_file)}),
                        environment_of(std::move(variables)), timeout);
}

std::string http_response(int status, std::string_view reason, std::string_view body,
                          std::string_view extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + std::string(extra) + "\r\n" + std::string(body);
}

// An httplib server on loopback, listening on its own thread for the test's life.
template <typename Server>
class Running {
public:
    template <typename... Args>
    explicit Running(Args&&... args) : server(std::forward<Args>(args)...) {}
    void start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 200 && !server.is_running(); ++i)
            std::this_thread::sleep_for(5ms);
    }
    ~Running() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    std::string url(std::string_view scheme, std::string_view host, std::string_view path) const {
        return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(port) +
               std::string(path);
    }

    Server server;
    int port = 0;
    std::thread thread;
};

} // namespace

TEST(LaunchOnTheWire, SendsExactlyTheseBytes) {
    std::mutex lock;
    std::string seen;
    RawServer server([&](int fd, const std::atomic<bool>&) {
        auto request = orlu::testing::read_request(fd);
        {
            std::lock_guard guard(lock);
            seen = std::move(request);
        }
        orlu::testing::send_all(fd, http_response(200, "OK", id_answer("L-1")));
    });
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url()), LaunchResult(std::string("L-1")));
    const std::string expected = "POST /graphql HTTP/1.1\r\n"
                                 "Host: 127.0.0.1:" +
                                 std::to_string(server.port()) +
                                 "\r\n"
                                 "Accept: */*\r\n"
                                 "Origin: kestrova-lockway://launch\r\n"
                                 "User-Agent: KestrovaLockway/1.0.2 (windows)\r\n"
                                 "Content-Type: application/json; charset=utf-8\r\n"
                                 "Content-Length: 129\r\n"
                                 "\r\n" +
                                 launch_body();
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, expected);
}

TEST(LaunchOnTheWire, ReusesTheConnectionForALaterAttempt) {
    std::atomic<int> connections{0};
    RawServer server([&](int fd, const std::atomic<bool>& stopping) {
        ++connections;
        for (int i = 0; i < 5 && !stopping; ++i) {
            if (orlu::testing::read_request(fd, 2s).empty())
                return;
            orlu::testing::send_all(fd,
                                    http_response(200, "OK", R"({"errors":[{"message":"x"}]})"));
        }
    });
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url()), LaunchResult(LaunchError::refused("x")));
    EXPECT_EQ(request_launch(client, server.url()), LaunchResult(LaunchError::refused("x")));
    EXPECT_EQ(connections.load(), 1);
}

namespace {

struct WireCase {
    const char* name;
    int status;
    std::string content_type;
    std::string body;
    LaunchResult expected;
};

std::vector<WireCase> wire_cases() {
    const std::string html = "<!doctype html><html><body><h1>502 Bad Gateway</h1></body></html>";
    const std::string trailing = R"({"errors":[{"message":"x"}]}{})";
    return {
        {"ServerErrorWithErrors", 500, "application/json", R"({"errors":[{"message":"x"}]})",
         LaunchError::refused("x")},
        {"EmptyId", 200, "application/json",
         R"({"data":{"launchCertificationExamEnvironment":{"launch":{"id":""}}}})", std::string()},
        {"EmptyErrorsAndId", 200, "application/json",
         R"({"errors":[],"data":{"launchCertificationExamEnvironment":{"launch":{"id":"L"}}}})",
         std::string("L")},
        {"OutdatedSecond", 400, "application/json",
         R"({"errors":[{"message":"a"},{"message":"b","extensions":{"code":"OUTDATED"}}]})",
         LaunchError::outdated()},
        {"LowerCaseOutdated", 200, "application/json",
         R"({"errors":[{"message":"m","extensions":{"code":"outdated"}}]})",
         LaunchError::refused("m")},
        {"EmptyThenB", 200, "application/json", R"({"errors":[{"message":""},{"message":"b"}]})",
         LaunchError::refused("; b")},
        {"NumberMessage", 200, "application/json", R"({"errors":[{"message":5}]})",
         LaunchError::refused("")},
        {"ErrorsAndId", 200, "application/json",
         R"({"errors":[{"message":"x"}],"data":{"launchCertificationExamEnvironment":{"launch":{"id":"L"}}}})",
         LaunchError::refused("x")},
        {"NullErrors", 200, "application/json", R"({"errors":null})",
         LaunchError::unreachable("the answer has no launch")},
        {"ArrayAnswer", 200, "application/json", "[]",
         LaunchError::unreachable("the answer has no launch")},
        {"NumberId", 200, "application/json",
         R"({"data":{"launchCertificationExamEnvironment":{"launch":{"id":1}}}})",
         LaunchError::unreachable("the answer has no launch")},
        {"HtmlBadGateway", 502, "text/html", html,
         LaunchError::unreachable("HTTP 502 Bad Gateway, and no GraphQL answer: json: " +
                                  json_error_of(html))},
        {"TextAfterJson", 200, "application/json", trailing,
         LaunchError::unreachable("HTTP 200 OK, and no GraphQL answer: json: " +
                                  json_error_of(trailing))},
        {"UnknownStatus", 599, "text/plain", "down",
         LaunchError::unreachable("HTTP 599 <unknown status code>, and no GraphQL answer: json: " +
                                  json_error_of("down"))},
    };
}

class AnswerOnTheWire : public ::testing::TestWithParam<WireCase> {};

} // namespace

TEST_P(AnswerOnTheWire, SortsLikeAnyAnswer) {
    const auto& c = GetParam();
    Running<httplib::Server> server;
    server.server.Post("/graphql", [&](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content(c.body, c.content_type.c_str());
    });
    server.start();
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url("http", "127.0.0.1", "/graphql")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, AnswerOnTheWire, ::testing::ValuesIn(wire_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LaunchLimits, ReadABodyOfExactlyTheLimit) {
    Running<httplib::Server> server;
    server.server.Post("/graphql", [](const httplib::Request&, httplib::Response& response) {
        std::string body(http::MAX_BODY_BYTES, ' ');
        body.replace(0, 2, "{}");
        response.set_content(body, "application/json");
    });
    server.start();
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url("http", "127.0.0.1", "/graphql")),
              LaunchResult(LaunchError::unreachable("the answer has no launch")));
}

TEST(LaunchLimits, RefuseABodyOneByteOver) {
    Running<httplib::Server> server;
    server.server.Post("/graphql", [](const httplib::Request&, httplib::Response& response) {
        std::string body(http::MAX_BODY_BYTES + 1, ' ');
        body.replace(0, 2, "{}");
        response.set_content(body, "application/json");
    });
    server.start();
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url("http", "127.0.0.1", "/graphql")),
              LaunchResult(LaunchError::unreachable(
                  "HTTP 200 OK, and no GraphQL answer: the response body is larger than request "
                  "limit: 10485760")));
}

namespace {

// A head of about `bytes` bytes made of many ordinary headers.
std::string head_of(std::size_t bytes) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    for (int i = 0; head.size() + 1100 < bytes; ++i)
        head += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
    return head;
}

} // namespace

TEST(LaunchLimits, ReadAHeadUnderSixtyFourKibibytes) {
    RawServer server([](int fd, const std::atomic<bool>&) {
        (void)orlu::testing::read_request(fd);
        const auto body = id_answer("big-head");
        orlu::testing::send_all(fd, head_of(60 * 1024) + "Content-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url()), LaunchResult(std::string("big-head")));
}

TEST(LaunchLimits, RefuseAHeadOverSixtyFourKibibytes) {
    RawServer server([](int fd, const std::atomic<bool>&) {
        (void)orlu::testing::read_request(fd);
        orlu::testing::send_all(fd, head_of(80 * 1024) + "Content-Length: 2\r\n\r\n{}");
    });
    auto client = agent();
    const auto result = request_launch(client, server.url());
    const auto* error = std::get_if<LaunchError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, LaunchError::Kind::Unreachable);
    EXPECT_TRUE(error->text.starts_with("response header is too big: ")) << error->text;
    EXPECT_TRUE(error->text.ends_with(" > 65536")) << error->text;
    const auto size = std::stoul(error->text.substr(28));
    EXPECT_GT(size, 65536u);
    EXPECT_LE(size, 80u * 1024u);
}

TEST(LaunchTimeout, EndsAnAttemptThatGetsNoAnswer) {
    RawServer server([](int fd, const std::atomic<bool>& stopping) {
        orlu::testing::wait_quietly(fd, stopping);
    });
    auto client = agent({}, 300ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request_launch(client, server.url()),
              LaunchResult(LaunchError::unreachable("timeout: global")));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 3s);
}

TEST(LaunchTimeout, CoversTheBodyToo) {
    RawServer server([](int fd, const std::atomic<bool>& stopping) {
        (void)orlu::testing::read_request(fd);
        orlu::testing::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":");
        orlu::testing::wait_quietly(fd, stopping);
    });
    auto client = agent({}, 300ms);
    EXPECT_EQ(request_launch(client, server.url()),
              LaunchResult(
                  LaunchError::unreachable("HTTP 200 OK, and no GraphQL answer: timeout: global")));
}

TEST(LaunchTimeout, CoversEveryRedirectTogether) {
    // Each hop answers after 120 ms: one fits in the time-out, five do not.
    Running<httplib::Server> server;
    server.server.Post(R"(/slow/(\d+))",
                       [](const httplib::Request& request, httplib::Response& response) {
                           std::this_thread::sleep_for(120ms);
                           const int hop = std::stoi(request.matches[1]);
                           response.set_redirect("/slow/" + std::to_string(hop + 1), 307);
                       });
    server.start();
    auto client = agent({}, 400ms);
    EXPECT_EQ(request_launch(client, server.url("http", "127.0.0.1", "/slow/0")),
              LaunchResult(LaunchError::unreachable("timeout: global")));
}

TEST(LaunchRedirects, FollowTenAndRefuseTheEleventh) {
    Running<httplib::Server> server;
    server.server.Post(R"(/hop/(\d+))",
                       [](const httplib::Request& request, httplib::Response& response) {
                           const int hop = std::stoi(request.matches[1]);
                           if (hop == 11) {
                               response.set_content(request.body == launch_body()
                                                        ? id_answer("after-ten")
                                                        : R"({"errors":[{"message":"body lost"}]})",
                                                    "application/json");
                               return;
                           }
                           response.set_redirect("/hop/" + std::to_string(hop + 1), 307);
                       });
    server.start();
    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url("http", "127.0.0.1", "/hop/1")),
              LaunchResult(std::string("after-ten")));
    EXPECT_EQ(request_launch(client, server.url("http", "127.0.0.1", "/hop/0")),
              LaunchResult(LaunchError::unreachable("too many redirects")));
}

TEST(LaunchConnection, CallsAnAnswerThatIsNotHttpAProtocolFault) {
    for (const std::string& reply :
         {std::string(), std::string("hello there\r\n\r\n"),
          std::string("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}")}) {
        RawServer server([&](int fd, const std::atomic<bool>&) {
            (void)orlu::testing::read_request(fd);
            orlu::testing::send_all(fd, reply);
        });
        auto client = agent();
        const auto result = request_launch(client, server.url());
        const auto* error = std::get_if<LaunchError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, LaunchError::Kind::Unreachable);
        const bool head_arrived = reply.starts_with("HTTP/");
        EXPECT_TRUE(error->text.starts_with(
            head_arrived ? "HTTP 200 OK, and no GraphQL answer: protocol: " : "protocol: "))
            << error->text;
    }
}

TEST(LaunchConnection, ReadsAFoldedHeaderLineOfOnlySpaces) {
    // A continuation line that is nothing but white space adds nothing to the header before it.
    RawServer server([](int fd, const std::atomic<bool>&) {
        (void)orlu::testing::read_request(fd);
        orlu::testing::send_all(fd, "HTTP/1.1 200 OK\r\nX-A: b\r\n \r\n\r\n");
    });
    const auto transport = http::make_system_transport({});
    const std::vector<http::Header> none;
    const auto response = transport->exchange(
        {"POST", server.url(), none, "{}", std::nullopt, std::chrono::steady_clock::now() + 5s});
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->headers, (std::vector<http::Header>{{"X-A", "b"}}));
    ASSERT_TRUE(response->body.has_value()) << response->body.error().text;
    EXPECT_EQ(*response->body, "");

    auto client = agent();
    EXPECT_EQ(request_launch(client, server.url()),
              LaunchResult(LaunchError::unreachable("HTTP 200 OK, and no GraphQL answer: json: " +
                                                    json_error_of(""))));
}

TEST(LaunchConnection, SaysWhenNothingListens) {
    std::uint16_t port = 0;
    ::close(orlu::testing::listen_loopback(port));
    auto client = agent();
    EXPECT_EQ(request_launch(client, "http://127.0.0.1:" + std::to_string(port) + "/graphql"),
              LaunchResult(LaunchError::unreachable("connection failed")));
}

namespace {

// A certificate for "localhost" made for this run and trusted by nothing but the tests' clients.
class TestCertificate {
public:
    TestCertificate() {
        char pattern[] = "/tmp/orlu-launcher-tls-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            return;
        m_folder = made;
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
            " -subj /CN=localhost -addext subjectAltName=DNS:localhost"
            " -keyout '" +
            key() + "' -out '" + certificate() + "' >/dev/null 2>&1";
        m_made = std::system(command.c_str()) == 0;
    }
    ~TestCertificate() {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    [[nodiscard]] bool made() const noexcept { return m_made; }
    [[nodiscard]] std::string certificate() const { return (m_folder / "cert.pem").string(); }
    [[nodiscard]] std::string key() const { return (m_folder / "key.pem").string(); }

private:
    std::filesystem::path m_folder;
    bool m_made = false;
};

class LaunchOverTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificate = new TestCertificate(); }
    static void TearDownTestSuite() {
        delete s_certificate;
        s_certificate = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_certificate->made()) << "openssl could not make the test certificate";
        m_server = std::make_unique<Running<httplib::SSLServer>>(
            s_certificate->certificate().c_str(), s_certificate->key().c_str());
        m_server->server.Post(
            "/graphql", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(request.body == launch_body() ? id_answer("over-tls") : "{}",
                                     "application/json");
            });
        m_server->start();
    }
    std::string url(std::string_view host) const {
        return m_server->url("https", host, "/graphql");
    }

    static TestCertificate* s_certificate;
    std::unique_ptr<Running<httplib::SSLServer>> m_server;
};

TestCertificate* LaunchOverTls::s_certificate = nullptr;

} // namespace

TEST_F(LaunchOverTls, WorksWithTheTrustedCertificate) {
    auto client = agent({}, 5s, s_certificate->certificate());
    EXPECT_EQ(request_launch(client, url("localhost")), LaunchResult(std::string("over-tls")));
}

TEST_F(LaunchOverTls, FailsWhenTheSystemDoesNotTrustTheCertificate) {
    auto client = agent();
    const auto result = request_launch(client, url("localhost"));
    const auto* error = std::get_if<LaunchError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, LaunchError::Kind::Unreachable);
    EXPECT_TRUE(error->text.starts_with("GnuTLS: ")) << error->text;
}

TEST_F(LaunchOverTls, ChecksTheHostName) {
    auto client = agent({}, 5s, s_certificate->certificate());
    const auto result = request_launch(client, url("127.0.0.1"));
    const auto* error = std::get_if<LaunchError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.starts_with("GnuTLS: ")) << error->text;
}

TEST(LaunchOverSignedTls, TrustsALeafThatATrustedRootSigned) {
    // The server sends its own certificate only; the root that signed it is found by its name.
    const orlu::testing::SignedCertificate made;
    ASSERT_TRUE(made.made()) << "openssl could not make the test certificates";
    Running<httplib::SSLServer> server(made.path("leaf.pem").c_str(),
                                       made.path("leaf.key").c_str());
    server.server.Post("/graphql", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(id_answer("signed"), "application/json");
    });
    server.start();
    const auto endpoint = server.url("https", "localhost", "/graphql");
    // Another root of the same name is no trust in this one. (First: a TLS session that a
    // trusting client set up would be resumed by the next client of the same server.)
    const orlu::testing::SignedCertificate other;
    ASSERT_TRUE(other.made()) << "openssl could not make the test certificates";
    auto other_root = agent({}, 5s, other.path("root.pem"));
    const auto result = request_launch(other_root, endpoint);
    const auto* error = std::get_if<LaunchError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, LaunchError::Kind::Unreachable);
    EXPECT_TRUE(error->text.starts_with("GnuTLS: ")) << error->text;

    auto trusting = agent({}, 5s, made.path("root.pem"));
    EXPECT_EQ(request_launch(trusting, endpoint), LaunchResult(std::string("signed")));
}

namespace {

// One launch from a client that trusts only `made`'s root, to a server that sends `made`'s
// "leaf.pem".
LaunchResult launch_trusting_the_root(const orlu::testing::SignedCertificate& made) {
    Running<httplib::SSLServer> server(made.path("leaf.pem").c_str(),
                                       made.path("leaf.key").c_str());
    server.server.Post("/graphql", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(id_answer("chained"), "application/json");
    });
    server.start();
    auto client = agent({}, 5s, made.path("root.pem"));
    return request_launch(client, server.url("https", "localhost", "/graphql"));
}

} // namespace

TEST(LaunchOverSignedTls, TrustsAChainThroughAnIntermediateAuthority) {
    // The server sends its certificate and the intermediate's; the root is found by the name of
    // the intermediate's issuer.
    const orlu::testing::SignedCertificate made(orlu::testing::Signer::Authority);
    ASSERT_TRUE(made.made()) << "openssl could not make the test certificates";
    EXPECT_EQ(launch_trusting_the_root(made), LaunchResult(std::string("chained")));
}

TEST(LaunchOverSignedTls, RefusesAChainThroughACertificateThatIsNoAuthority) {
    // The trusted root signed the intermediate, but as an end certificate that may sign nothing.
    const orlu::testing::SignedCertificate made(orlu::testing::Signer::NotAnAuthority);
    ASSERT_TRUE(made.made()) << "openssl could not make the test certificates";
    const auto result = launch_trusting_the_root(made);
    const auto* error = std::get_if<LaunchError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, LaunchError::Kind::Unreachable);
    EXPECT_TRUE(error->text.starts_with("GnuTLS: ")) << error->text;
}

namespace {

// A small HTTP proxy: tunnels CONNECT to loopback ports, or refuses it; answers a plain request
// itself so a test can tell that it went through the proxy.
class LoopbackProxy {
public:
    explicit LoopbackProxy(bool refuse_tunnels = false)
        : m_server([this, refuse_tunnels](int fd, const std::atomic<bool>& stopping) {
              const auto head = orlu::testing::read_request(fd);
              const auto line = head.substr(0, head.find("\r\n"));
              {
                  std::lock_guard guard(m_lock);
                  m_lines.push_back(line);
                  m_heads.push_back(head);
              }
              if (!line.starts_with("CONNECT ")) {
                  orlu::testing::send_all(fd, http_response(200, "OK", id_answer("via-proxy")));
                  return;
              }
              if (refuse_tunnels) {
                  orlu::testing::send_all(fd,
                                          "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                  return;
              }
              const auto colon = line.rfind(':');
              const int target = orlu::testing::connect_loopback(
                  static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1))));
              if (target < 0)
                  return;
              orlu::testing::send_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
              relay(fd, target, stopping);
              ::close(target);
          }) {}

    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }
    std::uint16_t port() const { return m_server.port(); }
    std::vector<std::string> lines() {
        std::lock_guard guard(m_lock);
        return m_lines;
    }
    // Each request's head as the proxy read it.
    std::vector<std::string> heads() {
        std::lock_guard guard(m_lock);
        return m_heads;
    }

private:
    static void relay(int a, int b, const std::atomic<bool>& stopping) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!stopping && std::chrono::steady_clock::now() < deadline) {
            pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[16384];
                const auto got = ::recv(fds[i].fd, buffer, sizeof(buffer), 0);
                if (got <= 0 || !orlu::testing::send_all(i == 0 ? b : a,
                                                         {buffer, static_cast<std::size_t>(got)}))
                    return;
            }
        }
    }

    std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_heads;
    RawServer m_server;
};

} // namespace

TEST_F(LaunchOverTls, TunnelsThroughTheFirstUsableProxy) {
    LoopbackProxy proxy;
    auto client = agent({{"HTTPS_PROXY", "http://["}, {"http_proxy", proxy.address()}}, 5s,
                        s_certificate->certificate());
    EXPECT_EQ(request_launch(client, url("localhost")), LaunchResult(std::string("over-tls")));
    EXPECT_EQ(proxy.lines(),
              (std::vector<std::string>{"CONNECT localhost:" + std::to_string(m_server->port) +
                                        " HTTP/1.1"}));
}

TEST_F(LaunchOverTls, SaysWhenTheProxyRefusesTheTunnel) {
    LoopbackProxy proxy(true);
    auto client = agent({{"ALL_PROXY", proxy.address()}}, 5s, s_certificate->certificate());
    EXPECT_EQ(request_launch(client, url("localhost")),
              LaunchResult(LaunchError::unreachable("CONNECT proxy failed: 403 Forbidden")));
}

TEST_F(LaunchOverTls, GivesTheProxyItsCredentialsAtOnce) {
    // The proxy's credentials come with the first request, for a tunnel and for a plain request
    // alike, without waiting to be asked for them.
    LoopbackProxy proxy;
    const auto address = "http://user:p%40ss@127.0.0.1:" + std::to_string(proxy.port());
    auto client = agent({{"ALL_PROXY", address}}, 5s, s_certificate->certificate());
    EXPECT_EQ(request_launch(client, url("localhost")), LaunchResult(std::string("over-tls")));
    EXPECT_EQ(request_launch(client, "http://127.0.0.1:1/graphql"),
              LaunchResult(std::string("via-proxy")));
    const auto heads = proxy.heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_TRUE(heads[0].starts_with("CONNECT localhost:")) << heads[0];
    EXPECT_TRUE(heads[1].starts_with("POST http://127.0.0.1:1/graphql HTTP/1.1\r\n")) << heads[1];
    for (const auto& head : heads)
        EXPECT_NE(head.find("\r\nProxy-Authorization: Basic dXNlcjpwQHNz\r\n"), std::string::npos)
            << head;
}

TEST(LaunchProxyExclusions, TakeNoProxyInUpperCaseEvenWhenEmpty) {
    LoopbackProxy proxy;
    Running<httplib::Server> server;
    server.server.Post("/graphql", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(id_answer("direct"), "application/json");
    });
    server.start();
    const auto endpoint = server.url("http", "127.0.0.1", "/graphql");

    auto through_proxy =
        agent({{"http_proxy", proxy.address()}, {"NO_PROXY", ""}, {"no_proxy", "127.0.0.1"}});
    EXPECT_EQ(request_launch(through_proxy, endpoint), LaunchResult(std::string("via-proxy")));
    EXPECT_EQ(proxy.lines(), (std::vector<std::string>{"POST " + endpoint + " HTTP/1.1"}));

    auto direct =
        agent({{"http_proxy", proxy.address()}, {"NO_PROXY", "127.0.0.1"}, {"no_proxy", ""}});
    EXPECT_EQ(request_launch(direct, endpoint), LaunchResult(std::string("direct")));
    EXPECT_EQ(proxy.lines().size(), 1u);
}
