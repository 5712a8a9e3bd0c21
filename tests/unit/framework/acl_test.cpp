/*
 * Checks which commands a page may invoke, first by asking an Acl directly and then by sending
 * calls through a headless app. The direct tests fill a permission table, hand it to an Acl, add
 * capabilities made with CapabilityBuilder, and call check with a command, a window name and a
 * page URL. Adding and checking both return a result that is either good or carries an error text,
 * and the tests compare that text exactly. The app tests start the harness, add a capability, open
 * the window, send calls, pump the backend and only then read the answers.
 */
#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

PermissionTable table_with_framework_sets() {
    PermissionTable table = test_context().permissions;
    // The permission allows one command and denies none. Its set name and identifier join with a
    // colon, giving the form `core:webview:allow-set-webview-zoom`.
    table.add_set(
        "core:webview",
        {Permission{"allow-set-webview-zoom", std::nullopt, {std::string(ZOOM_COMMAND)}, {}}});
    return table;
}

// Both capabilities name the window `exam` and both grant ping, but zoom comes only with the
// remote one and pong only with the local one. A case that asks for zoom or pong therefore shows
// which of the two covered the page.
std::unique_ptr<Acl> exam_acl() {
    auto acl = std::make_unique<Acl>(table_with_framework_sets());
    // EXPECT is needed here because the ASSERT macros return without a value, which does not
    // compile in a function that returns a pointer.
    EXPECT_TRUE(acl->add(std::move(CapabilityBuilder("exam-pages")
                                       .window("exam")
                                       .remote("https://exams.example/*")
                                       .permission("allow-ping")
                                       .permission(std::string(ZOOM_PERMISSION)))
                             .build()));
    EXPECT_TRUE(acl->add(std::move(CapabilityBuilder("bundled-pages")
                                       .window("exam")
                                       .local(true)
                                       .permission("allow-ping")
                                       .permission("allow-pong"))
                             .build()));
    return acl;
}

struct AclCase {
    std::string window;
    std::string page;
    std::string command;
    // True when check should return a value, false when it should return an error.
    bool admitted;
};

class AclForEachKindOfPage : public ::testing::TestWithParam<AclCase> {};

TEST_P(AclForEachKindOfPage, AdmitsOnlyWhatACoveringCapabilityGrants) {
    const auto& c = GetParam();
    auto acl = exam_acl();
    // The window name fills two arguments, so no case here tells them apart.
    auto checked = acl->check(c.command, c.window, c.window, c.page);
    EXPECT_EQ(checked.has_value(), c.admitted) << c.page << " " << c.command;
    // Every refusal has the same wording, whether the page matched nothing, could not be parsed as
    // a URL, or asked for a command nobody granted.
    if (!checked) {
        EXPECT_EQ(checked.error().text, "Command " + c.command + " not allowed by ACL");
    }
}

const std::string ZOOM(ZOOM_COMMAND);

INSTANTIATE_TEST_SUITE_P(
    Pages, AclForEachKindOfPage,
    ::testing::Values(
        AclCase{"exam", "https://exams.example/certifications/a?x=1#top", "ping", true},
        AclCase{"exam", "https://exams.example/outside", "ping", true},
        AclCase{"exam", "https://exams.example/certifications", "pong", false},
        AclCase{"exam", "https://exams.example/certifications", ZOOM, true},
        AclCase{"exam", "https://EXAMS.example:443/", "ping", true},
        AclCase{"exam", "https://exams.example:8443/", "ping", false},
        AclCase{"exam", "http://exams.example/", "ping", false},
        AclCase{"exam", "https://sub.exams.example/", "ping", false},
        AclCase{"exam", "http://orlu.localhost/index.html", "ping", true},
        AclCase{"exam", "http://orlu.localhost/index.html?not-loading", "pong", true},
        AclCase{"exam", "http://orlu.localhost:8080/index.html", "pong", true},
        AclCase{"exam", "orlu://localhost/index.html", "pong", true},
        AclCase{"exam", "http://orlu.localhost/index.html", ZOOM, false},
        AclCase{"exam", "https://accounts.example.com/signin", "ping", false},
        AclCase{"exam", "about:blank", "ping", false}, AclCase{"exam", "not a url", "ping", false},
        AclCase{"other", "http://orlu.localhost/index.html", "ping", false},
        AclCase{"exam", "http://orlu.localhost/index.html", "shutdown", false},
        AclCase{"exam", "http://orlu.localhost/index.html", "dialog:message", false}));

// One capability holds both permissions, so ping is granted and denied at once, and the check must
// still fail.
TEST(Acl, LetsADenialOutweighAGrant) {
    Acl acl(table_with_framework_sets());
    ASSERT_TRUE(acl.add(std::move(CapabilityBuilder("both")
                                      .window("exam")
                                      .local(true)
                                      .permission("allow-ping")
                                      .permission("deny-ping"))
                            .build()));
    EXPECT_FALSE(acl.check("ping", "exam", "exam", "http://orlu.localhost/"));
}

// Adding succeeds, so a platform mismatch is no error; the capability just grants nothing. The
// expected refusal relies on the test running somewhere other than macOS.
TEST(Acl, IgnoresACapabilityMadeForOtherPlatforms) {
    Acl acl(table_with_framework_sets());
    ASSERT_TRUE(acl.add(std::move(CapabilityBuilder("elsewhere")
                                      .window("exam")
                                      .local(true)
                                      .permission("allow-ping")
                                      .platform("macos"))
                            .build()));
    EXPECT_FALSE(acl.check("ping", "exam", "exam", "http://orlu.localhost/"));
}

// Here the platform limit sits on the permission, while the capability has none. The name still
// counts as known, so add succeeds, but its ping grant has no effect off macOS.
TEST(Acl, IgnoresAPermissionMadeForOtherPlatforms) {
    PermissionTable table = table_with_framework_sets();
    // This has to happen before the table is moved into the Acl below.
    table.add_app_permissions({Permission{.identifier = "allow-elsewhere",
                                          .description = std::nullopt,
                                          .allow = {"ping"},
                                          .deny = {},
                                          .platforms = std::vector<std::string>{"macos"}}});
    Acl acl(std::move(table));
    ASSERT_TRUE(acl.add(std::move(CapabilityBuilder("local").window("exam").local(true).permission(
                                      "allow-elsewhere"))
                            .build()));
    EXPECT_FALSE(acl.check("ping", "exam", "exam", "http://orlu.localhost/"));
}

// Without a remote pattern or local(true), a capability covers no page at all, so its ping grant
// helps neither the remote page nor the bundled one.
TEST(Acl, CoversNoRemotePageWithoutPatterns) {
    Acl acl(table_with_framework_sets());
    ASSERT_TRUE(acl.add(
        std::move(CapabilityBuilder("none").window("exam").permission("allow-ping")).build()));
    EXPECT_FALSE(acl.check("ping", "exam", "exam", "https://exams.example/"));
    EXPECT_FALSE(acl.check("ping", "exam", "exam", "http://orlu.localhost/"));
}

// The identifier is well formed, so the builder takes it, and the unknown name comes back as an
// error from add. A malformed identifier ends the program instead.
TEST(Acl, RefusesACapabilityNamingAPermissionTheTableDoesNotHold) {
    Acl acl(table_with_framework_sets());
    auto added = acl.add(
        std::move(CapabilityBuilder("exam-pages").window("exam").permission("allow-nothing"))
            .build());
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text, "capability `exam-pages` names the permission `allow-nothing`, "
                                  "which the permission table does not hold");
    EXPECT_FALSE(acl.check("nothing", "exam", "exam", "http://orlu.localhost/"));
}

// A capability without permissions is acceptable, so the second add fails only because the name is
// taken.
TEST(Acl, RefusesTheSameCapabilityTwice) {
    Acl acl(table_with_framework_sets());
    ASSERT_TRUE(acl.add(std::move(CapabilityBuilder("a").window("exam")).build()));
    auto again = acl.add(std::move(CapabilityBuilder("a").window("exam")).build());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "a capability `a` was added already");
}

// The bad pattern passes through the builder and is reported by add.
TEST(Acl, RefusesARemotePatternWithoutAnOrigin) {
    Acl acl(table_with_framework_sets());
    auto added = acl.add(std::move(CapabilityBuilder("a").window("exam").remote("/*")).build());
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text, "capability `a` has the invalid remote URL pattern `/*`");
}

struct IdentifierCase {
    std::string identifier;
    bool valid;
};

class PermissionIdentifiers : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(PermissionIdentifiers, AreLowerCaseWordsJoinedByColons) {
    EXPECT_EQ(is_valid_permission_identifier(GetParam().identifier), GetParam().valid)
        << GetParam().identifier;
}

// Colons separate parts that may not be empty, which rules out `core::allow` and `:allow`. A
// hyphen may not begin or end the identifier, and capitals, underscores and spaces are rejected.
INSTANTIATE_TEST_SUITE_P(
    Forms, PermissionIdentifiers,
    ::testing::Values(IdentifierCase{"allow-request-exit", true},
                      IdentifierCase{"core:webview:allow-set-webview-zoom", true},
                      IdentifierCase{"dialog:allow-message", true}, IdentifierCase{"", false},
                      IdentifierCase{"Allow-X", false}, IdentifierCase{"allow_request_exit", false},
                      IdentifierCase{"-allow", false}, IdentifierCase{"allow-", false},
                      IdentifierCase{"core::allow", false}, IdentifierCase{":allow", false},
                      IdentifierCase{"allow x", false}));

TEST(PermissionIdentifiersDeathTest, EndTheProgramWhenAddedInAnInvalidForm) {
    // This style runs the test binary afresh for the child process instead of continuing from a
    // fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CapabilityBuilder("a").permission("allow_request_exit"),
                ::testing::ExitedWithCode(101),
                "invalid permission identifier 'allow_request_exit'");
}

TEST(RemotePatterns, MatchTheOriginAndAnyPathButNotTheQuery) {
    EXPECT_TRUE(remote_pattern_matches("https://a.example/*", "https://a.example/"));
    EXPECT_TRUE(remote_pattern_matches("https://a.example/*", "https://a.example/x/y?z#w"));
    EXPECT_TRUE(remote_pattern_matches("https://a.example/x/*", "https://a.example/x/y"));
    EXPECT_FALSE(remote_pattern_matches("https://a.example/x/*", "https://a.example/y/x/"));
    EXPECT_TRUE(remote_pattern_matches("http://a.example:8080/*", "http://a.example:8080/"));
    EXPECT_FALSE(remote_pattern_matches("http://a.example:8080/*", "http://a.example/"));
    EXPECT_FALSE(remote_pattern_matches("https://a.example/*", "https://a.example.evil/"));
    EXPECT_FALSE(remote_pattern_matches("https://a.example/*", "https://a.example@b.example/"));
}

TEST(AclOnCalls, RefusesAPageCallBeforeItsCommandRuns) {
    HeadlessApp harness;
    int handled = 0;
    Builder builder;
    // The handler accepts whatever command reaches it, so a refusal below cannot come from here,
    // and the counter shows how many calls got through.
    builder.invoke_handler([&](Invoke& invoke) {
        ++handled;
        invoke.resolve(nullptr);
        return true;
    });
    harness.start(std::move(builder));
    ASSERT_TRUE(harness.app->add_capability(std::move(
        CapabilityBuilder("bundled-pages").window("exam").local(true).permission("allow-pong"))));
    harness.window("exam");
    auto* page = harness.backend->window("exam");
    auto refused = page->invoke("https://accounts.example.com/", "pong");
    auto wrong = page->invoke("http://orlu.localhost/index.html", "ping");
    auto admitted = page->invoke("http://orlu.localhost/index.html", "pong");
    harness.backend->pump();
    // Only the bundled page's pong arrives. The first call fails because the capability covers
    // local pages alone, the second because ping was never granted.
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(page->answer(refused)->value, "Command pong not allowed by ACL");
    EXPECT_EQ(page->answer(wrong)->value, "Command ping not allowed by ACL");
    EXPECT_TRUE(page->answer(admitted)->ok);
}

TEST(AclOnCalls, LetsAGrantedPageSetItsWebViewsZoom) {
    HeadlessApp harness;
    harness.start();
    ASSERT_TRUE(
        harness.app->add_capability(std::move(CapabilityBuilder("exam-pages")
                                                  .window("exam")
                                                  .remote("https://exams.example/*")
                                                  .permission(std::string(ZOOM_PERMISSION)))));
    harness.window("exam");
    auto* page = harness.backend->window("exam");
    auto zoomed = page->invoke("https://exams.example/certifications", std::string(ZOOM_COMMAND),
                               {{"value", 1.5}});
    auto refused = page->invoke("http://orlu.localhost/index.html", std::string(ZOOM_COMMAND),
                                {{"value", 2.0}});
    harness.backend->pump();
    EXPECT_TRUE(page->answer(zoomed)->ok);
    // The refused call came later and asked for 2.0, so a zoom still at 1.5 shows that it changed
    // nothing.
    EXPECT_EQ(page->state().zoom, 1.5);
    EXPECT_EQ(page->answer(refused)->value,
              "Command core:webview:set_webview_zoom not allowed by ACL");
}

} // namespace
} // namespace framework::testing
