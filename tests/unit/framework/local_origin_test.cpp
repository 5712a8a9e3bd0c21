#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

struct PathCase {
    std::string url;
    std::string path;
};

class LocalRequestPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(LocalRequestPaths, DropQueryFragmentAndOneTrailingSlash) {
    EXPECT_EQ(local_request_path(GetParam().url), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LocalRequestPaths,
    ::testing::Values(PathCase{"http://orlu.localhost", "/index.html"},
                      PathCase{"http://orlu.localhost/", "/index.html"},
                      PathCase{"http://orlu.localhost/index.html?not-loading", "/index.html"},
                      PathCase{"http://orlu.localhost/index.html?refusal=outdated#x",
                               "/index.html"},
                      PathCase{"orlu://localhost/briefing.js", "/briefing.js"},
                      PathCase{"http://orlu.localhost/fonts/", "/fonts"},
                      PathCase{"http://orlu.localhost/a%20b.js", "/a b.js"}));

struct TypeCase {
    std::string path;
    std::string type;
};

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypes, FollowTheExtension) {
    EXPECT_EQ(content_type_for(GetParam().path), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Extensions, ContentTypes,
                         ::testing::Values(TypeCase{"/index.html", "text/html"},
                                           TypeCase{"/briefing.js", "text/javascript"},
                                           TypeCase{"/fonts/Inter.woff2", "font/woff2"},
                                           TypeCase{"/a.CSS", "text/css"},
                                           TypeCase{"/icon.svg", "image/svg+xml"},
                                           TypeCase{"/data.bin", "application/octet-stream"},
                                           TypeCase{"/no-extension", "application/octet-stream"}));

class StoredFileServing : public ::testing::Test {
protected:
    StoredFileServing() {
        files.files["/index.html"] =
            std::string("<style nonce=\"") + std::string(STYLE_NONCE_MARKER) +
            "\">p{}</style><style nonce=\"" + std::string(STYLE_NONCE_MARKER) + "\"></style>";
        files.files["/briefing.js"] = "run();";
        files.files["/docs.html"] = "<p>docs</p>";
        files.files["/guide/index.html"] = "<p>guide</p>";
        files.hashes = {"'sha256-AAA='", "'sha256-BBB='"};
    }

    LocalResponse serve(std::string url) {
        return serve_stored_file(files, POLICY, url, [this] { return next_nonce++; });
    }

    static std::string body(const LocalResponse& response) {
        return std::string(response.body.begin(), response.body.end());
    }

    static constexpr std::string_view POLICY =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
    MemoryFiles files;
    std::uint64_t next_nonce = 17;
};

TEST_F(StoredFileServing, ExtendsThePolicyWithFreshNoncesAndTheScriptHashes) {
    auto response = serve("http://orlu.localhost/index.html?not-loading");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/html");
    EXPECT_EQ(response.header("Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-17' 'nonce-18'; "
              "img-src 'self' data:; script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
    EXPECT_EQ(body(response), "<style nonce=\"17\">p{}</style><style nonce=\"18\"></style>");
}

TEST_F(StoredFileServing, DrawsNewNoncesForEveryResponse) {
    auto first = serve("http://orlu.localhost/");
    auto second = serve("http://orlu.localhost/");
    EXPECT_NE(first.header("Content-Security-Policy"), second.header("Content-Security-Policy"));
    EXPECT_NE(body(first), body(second));
}

TEST_F(StoredFileServing, AddsSelfToADirectiveThatLacksIt) {
    EXPECT_EQ(extend_policy("style-src 'unsafe-inline'", {"1"}, {}, {}, {}),
              "style-src 'unsafe-inline' 'self' 'nonce-1'");
    EXPECT_EQ(extend_policy("default-src 'self'", {}, {}, {}, {}), "default-src 'self'");
}

TEST_F(StoredFileServing, SendsOtherFilesWithoutAPolicy) {
    auto response = serve("orlu://localhost/briefing.js");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/javascript");
    EXPECT_FALSE(response.header("Content-Security-Policy"));
    EXPECT_EQ(body(response), "run();");
}

TEST_F(StoredFileServing, FallsBackThroughHtmlIndexAndTheLocalPageWithDebugLines) {
    LogLines log;
    EXPECT_EQ(body(serve("http://orlu.localhost/docs")), "<p>docs</p>");
    EXPECT_EQ(body(serve("http://orlu.localhost/guide")), "<p>guide</p>");
    auto missing = serve("http://orlu.localhost/briefing");
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.header("Content-Type"), "text/html");
    EXPECT_EQ(body(missing), "<style nonce=\"" + std::to_string(next_nonce - 2) +
                                 "\">p{}</style><style nonce=\"" + std::to_string(next_nonce - 1) +
                                 "\"></style>");
    EXPECT_TRUE(log.contains(
        "DEBUG framework::local_origin: asset `/briefing` not found; fallback to /briefing.html"));
    EXPECT_TRUE(log.contains("DEBUG framework::local_origin: asset `/briefing.html` not found; "
                             "fallback to /briefing/index.html"));
    EXPECT_TRUE(log.contains("DEBUG framework::local_origin: asset `/briefing/index.html` not "
                             "found; fallback to /index.html"));
}

TEST_F(StoredFileServing, AnswersFiveHundredWhenEvenTheLocalPageIsMissing) {
    files.files.erase("/index.html");
    auto response = serve("http://orlu.localhost/fonts/Missing.woff2");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(body(response), "asset not found: /fonts/Missing.woff2");
}

TEST(LocalOrigin, IsServedThroughTheBackendForEitherOrigin) {
    HeadlessApp harness;
    harness.start();
    auto response = harness.backend->fetch_local("orlu://localhost/index.html");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "<html>index</html>");
    EXPECT_EQ(response.header("Content-Security-Policy"), "default-src 'self'");
}

TEST(LocalOrigin, RecognisesBothOriginsAndNothingElse) {
    EXPECT_EQ(CUSTOM_SCHEME_ORIGIN, "orlu://localhost");
    EXPECT_EQ(LOCAL_HTTP_ORIGIN, "http://orlu.localhost");
    EXPECT_TRUE(is_local_url("orlu://localhost/index.html"));
    EXPECT_TRUE(is_local_url("http://orlu.localhost:8080/index.html?x"));
    EXPECT_FALSE(is_local_url("https://orlu.localhost/index.html"));
    EXPECT_FALSE(is_local_url("http://orlu.localhost.example/"));
    EXPECT_FALSE(is_local_url("about:blank"));
}

} // namespace
} // namespace framework::testing

namespace framework::testing {
namespace {

TEST(Nonces, ComeFreshFromTheSystemsRandomSource) {
    const auto first = random_nonce();
    const auto second = random_nonce();
    EXPECT_NE(first, second);
}

} // namespace
} // namespace framework::testing
