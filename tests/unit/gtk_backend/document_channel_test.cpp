#include "document_channel.hpp"
#include "gtk_engine.hpp"

#include <gtest/gtest.h>

namespace framework::gtk {
namespace {

TEST(DocumentQuestion, ParsesTheFieldsAndKeepsTheRestOfTheLineAsTheUri) {
    std::string sequence;
    DocumentQuestion question;
    ASSERT_TRUE(
        DocumentChannel::parse_question("17 42 s r http://a.test/x y?z#w", sequence, question));
    EXPECT_EQ(sequence, "17");
    EXPECT_EQ(question.page_id, 42u);
    EXPECT_EQ(question.frame, FrameKind::Sub);
    EXPECT_TRUE(question.redirect);
    EXPECT_EQ(question.uri, "http://a.test/x y?z#w");
}

TEST(DocumentQuestion, ReadsAMainFrameFirstRequest) {
    std::string sequence;
    DocumentQuestion question;
    ASSERT_TRUE(DocumentChannel::parse_question("1 9 m n https://b.test/", sequence, question));
    EXPECT_EQ(question.frame, FrameKind::Main);
    EXPECT_FALSE(question.redirect);
}

TEST(DocumentQuestion, RefusesMalformedLines) {
    for (const char* line : {"", "1 9 m n", "1 9 m n ", "x 9 m n u", "1 y m n u", "1 9 q n u",
                             "1 9 m q u", "1  m n u", "-1 9 m n u"}) {
        std::string sequence;
        DocumentQuestion question;
        EXPECT_FALSE(DocumentChannel::parse_question(line, sequence, question)) << line;
    }
}

TEST(ResponseStore, HandsOutEachResponseOnceAtItsOwnAddress) {
    ResponseStore store("test-response");
    auto response = std::make_shared<engine::WebResourceResponse>();
    response->status_code = 403;
    const std::string first = store.put(response);
    const std::string second = store.put(response);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("test-response://response/", 0), 0u);
    EXPECT_EQ(store.take(first), response);
    EXPECT_EQ(store.take(first), nullptr);
    EXPECT_EQ(store.take("test-response://response/unknown"), nullptr);
}

} // namespace
} // namespace framework::gtk

#include "extension/local_http.hpp"

namespace framework::gtk {
namespace {

TEST(LocalHttpToCustom, MovesTheLocalHttpOriginToTheCustomScheme) {
    const auto to_custom = [](std::string_view url) {
        return local_http_to_custom(url, "http://app.localhost", "app://localhost");
    };
    EXPECT_EQ(to_custom("http://app.localhost/index.html?not-loading#x"),
              "app://localhost/index.html?not-loading#x");
    EXPECT_EQ(to_custom("http://app.localhost"), "app://localhost/");
    EXPECT_EQ(to_custom("http://app.localhost:8080/a"), "app://localhost/a");
    EXPECT_EQ(to_custom("http://app.localhost?q"), "app://localhost/?q");
    EXPECT_EQ(to_custom("http://app.localhost.evil.test/"), std::nullopt);
    EXPECT_EQ(to_custom("https://app.localhost/"), std::nullopt);
    EXPECT_EQ(to_custom("http://other.localhost/"), std::nullopt);
}

} // namespace
} // namespace framework::gtk
