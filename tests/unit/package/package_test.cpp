/*
 * Checks the data built into the package against the source files it was made from, and the
 * identity, permissions and capabilities against literal values. Expected pages are rebuilt from
 * the UI folder by the text helpers, then compared with what StoredPages decompresses. Small
 * hand-made streams go through the same lookup to reach the decompressor's edge cases. Script
 * hashes are taken over text with LF line ends although the stored scripts keep CRLF, so several
 * tests here depend on the source files having CRLF.
 */
#include "orlu/app/package.hpp"
#include "orlu/core/build_settings.hpp"
#include "sha256.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace orlu::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Binary mode keeps the CRLF pairs that the hash tests rely on. A file that cannot be opened is
// recorded as a failure, but the function still returns, since the fatal ASSERT form cannot be
// used in a function that returns a value.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces from left to right and resumes after the inserted text, so a replacement that contains
// the searched text is not replaced again. The searched text must not be empty, or the loop would
// match at every position and never end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Only CRLF pairs change: "a\r\nb" becomes "a\nb", while a lone carriage return stays.
std::string lf_form(const std::string& text) {
    return replace_all(text, "\r\n", "\n");
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Rebuilds the index page as it should be stored: the source page with the download address filled
// in and the nonce marker added to the style tag. The marker stays in the stored page and gives
// way to a number only when the page is served.
std::string served_index() {
    std::string page = read_file(ORLU_TEST_UI_DIR "/index.html");
    page = replace_all(page, "@ORLU_DOWNLOAD_ADDRESS@",
                       std::string(build::DOWNLOAD_HOST) + "/certifications/lockway");
    return replace_all(page, "<style>", "<style nonce=\"__FRAMEWORK_STYLE_NONCE__\">");
}

TEST(StoredPages, HoldExactlyTheFiveFiles) {
    const auto entries = StoredPages().paths();
    const std::set<std::string_view> paths(entries.begin(), entries.end());
    // The count is taken from the list, not the set, because a set would hide a path listed twice.
    EXPECT_EQ(entries.size(), 5u);
    EXPECT_EQ(paths, (std::set<std::string_view>{"/index.html", "/briefing.js", "/not-loading.js",
                                                 "/fonts/InterVariable.woff2",
                                                 "/fonts/PlusJakartaSansVariable.woff2"}));
}

// Compares whole contents, so a lost byte, a changed line end or an unfilled placeholder in any of
// the five files shows up.
TEST(StoredPages, GiveBackEveryFileAsBuilt) {
    const struct {
        std::string_view path;
        std::string expected;
    } cases[] = {
        {"/index.html", served_index()},
        {"/briefing.js", read_file(ORLU_TEST_UI_DIR "/briefing.js")},
        {"/not-loading.js", read_file(ORLU_TEST_UI_DIR "/not-loading.js")},
        {"/fonts/InterVariable.woff2", read_file(ORLU_TEST_INTER_FONT)},
        {"/fonts/PlusJakartaSansVariable.woff2", read_file(ORLU_TEST_JAKARTA_FONT)},
    };
    const StoredPages pages;
    for (const auto& c : cases) {
        const auto bytes = pages.get(c.path);
        ASSERT_TRUE(bytes.has_value()) << c.path;
        EXPECT_EQ(as_text(*bytes), c.expected) << c.path;
    }
}

TEST(StoredPages, PutTheNonceMarkerInTheOneStyleElementAndTheDownloadAddressInThePage) {
    const std::string page = as_text(*StoredPages().get("/index.html"));
    EXPECT_NE(page.find("<style nonce=\"__FRAMEWORK_STYLE_NONCE__\">"), std::string::npos);
    // No bare style tag may remain, since it would be sent without a nonce.
    EXPECT_EQ(page.find("<style>"), std::string::npos);
    EXPECT_NE(page.find("install the latest version from " + std::string(build::DOWNLOAD_HOST) +
                        "/certifications/lockway, or ask your IT team to."),
              std::string::npos);
}

// The stored bytes must keep CRLF even though the hashes are computed over the LF form;
// normalising the files on storing would break this and the comparison with the source files.
TEST(StoredPages, KeepTheScriptsCrLfLineEnds) {
    const std::string script = as_text(*StoredPages().get("/briefing.js"));
    EXPECT_NE(script.find("\r\n"), std::string::npos);
}

// Lookup is exact: the leading slash is required, case counts, and neither "/" nor the empty path
// stands for the index page. Falling back to the index page happens when a request is served, not
// here.
TEST(StoredPages, AnswerNoneForPathsThatAreNotStored) {
    const StoredPages pages;
    for (const std::string_view path :
         {"/briefing", "/fonts/Missing.woff2", "/", "", "index.html", "/INDEX.HTML"})
        EXPECT_FALSE(pages.get(path).has_value()) << path;
}

// A one-entry table around a stream of the test's own.
class OneStream {
public:
    // The data is moved into the member first and the slot is then made from that member, not from
    // the emptied parameter.
    explicit OneStream(std::vector<unsigned char> data) : m_data(std::move(data)) {
        m_slot = StoredPage{"/index.html", m_data};
    }
    [[nodiscard]] StoredPages pages() const {
        // The span refers to m_slot without copying it, so this object must outlive any use of the
        // table. In OneStream(...).pages().get(...) the temporary lives to the end of the full
        // expression, which is long enough.
        return StoredPages(StoredPageTables{0, std::span<const StoredPage>(&m_slot, 1), {}, {}});
    }

private:
    std::vector<unsigned char> m_data;
    StoredPage m_slot;
};

TEST(StoredPages, DecompressStreamsLongerThanOneChunk) {
    EXPECT_EQ(OneStream({0x0b, 0x00, 0x80, 0x41, 0x03}).pages().get("/index.html"),
              std::vector<std::uint8_t>{'A'});
    // Ten thousand "A", more than two 4,096-byte chunks.
    EXPECT_EQ(
        OneStream({27, 15, 39, 0, 36, 130, 226, 177, 64, 146, 61, 0, 0}).pages().get("/index.html"),
        std::vector<std::uint8_t>(10000, 'A'));
}

// A damaged stream must give no value at all, never the part that was decompressed before the
// error. "Cut short" is the valid one-letter stream from the test above without its last byte, and
// "bytes after the end" is that stream with one byte too many. Empty input counts as an error too,
// not as an empty file.
TEST(StoredPages, AnswerNoneForAStreamThatDoesNotDecompress) {
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"not a stream", {0xff, 0xff, 0xff, 0xff}},
        {"cut short", {0x0b, 0x00, 0x80, 0x41}},
        {"bytes after the end", {0x0b, 0x00, 0x80, 0x41, 0x03, 0x00}},
        {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(OneStream(c.bytes).pages().get("/index.html").has_value()) << c.what;

    // The stored page's own stream, cut in half.
    const StoredPages stored;
    const StoredPageTables& built = stored.tables();
    // Repeats the check on real data: the first half of each built-in stream, rounded down, must
    // be refused as well.
    for (const StoredPage& slot : built.slots) {
        const std::vector<unsigned char> half(slot.data.begin(),
                                              slot.data.begin() + slot.data.size() / 2);
        EXPECT_FALSE(OneStream(half).pages().get("/index.html").has_value()) << slot.path;
    }
}

// The order matters because callers take the hashes by position: not-loading comes first, then
// briefing. The index page's own list must equal the global one.
TEST(StoredPages, HashTheScriptsOverTheirLfFormInTheOrderNotLoadingThenBriefing) {
    const std::string not_loading = read_file(ORLU_TEST_UI_DIR "/not-loading.js");
    const std::string briefing = read_file(ORLU_TEST_UI_DIR "/briefing.js");
    const StoredPages pages;
    EXPECT_THAT(pages.global_script_hashes(), ElementsAre(test::csp_hash(lf_form(not_loading)),
                                                          test::csp_hash(lf_form(briefing))));
    EXPECT_THAT(
        pages.script_hashes("/index.html"),
        ElementsAre(test::csp_hash(lf_form(not_loading)), test::csp_hash(lf_form(briefing))));
}

TEST(StoredPages, DoNotMatchAHashTakenOverTheCrLfText) {
    const auto hashes = StoredPages().global_script_hashes();
    for (const char* file : {ORLU_TEST_UI_DIR "/not-loading.js", ORLU_TEST_UI_DIR "/briefing.js"}) {
        const std::string text = read_file(file);
        // Without a CRLF in the file both forms would be the same text with the same hash, and the
        // comparison below would prove nothing.
        ASSERT_NE(text.find("\r\n"), std::string::npos) << file;
        const std::string crlf = test::csp_hash(text);
        EXPECT_EQ(std::find(hashes.begin(), hashes.end(), crlf), hashes.end()) << file;
        const std::string lf = test::csp_hash(lf_form(text));
        EXPECT_NE(std::find(hashes.begin(), hashes.end(), lf), hashes.end()) << file;
    }
}

// Checks the helper that the other hash tests lean on. A SHA-256 digest has 32 bytes, which base64
// writes as 43 characters and one "=" of padding.
TEST(ScriptHash, IsSha256InStandardBase64WithPadding) {
    // The empty text's digest, a fixed point of the encoding.
    EXPECT_EQ(test::csp_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

// These are literals on purpose of comparison, so a new version or name has to be changed here as
// well as in the build.
TEST(AppIdentity, HoldsTheBuildsConstants) {
    EXPECT_EQ(AppIdentity::product_name, "Kestrova Lockway");
    EXPECT_EQ(AppIdentity::main_binary_name, "orlu");
    EXPECT_EQ(AppIdentity::identifier, "com.kestrova.orlu");
    EXPECT_EQ(AppIdentity::version, "1.0.2");
    EXPECT_EQ(AppIdentity::platform_name, "windows");
    EXPECT_EQ(SecurityPolicy::text,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
}

// Five commands with two kinds each make ten entries: all the allows first, then all the denies,
// each group in alphabetical order.
TEST(CommandPermissions, AreAnAllowAndADenyForEachCommand) {
    const auto permissions = command_permissions();
    // This must be fatal, because the loop below indexes the expected array by the size of the
    // real list.
    ASSERT_EQ(permissions.size(), 10u);
    const struct {
        const char* identifier;
        std::vector<std::string> allow;
        std::vector<std::string> deny;
    } expected[] = {
        {"allow-briefing", {"briefing"}, {}},
        {"allow-report-blocked", {"report_blocked"}, {}},
        {"allow-request-exit", {"request_exit"}, {}},
        {"allow-start-sitting", {"start_sitting"}, {}},
        {"allow-try-again", {"try_again"}, {}},
        {"deny-briefing", {}, {"briefing"}},
        {"deny-report-blocked", {}, {"report_blocked"}},
        {"deny-request-exit", {}, {"request_exit"}},
        {"deny-start-sitting", {}, {"start_sitting"}},
        {"deny-try-again", {}, {"try_again"}},
    };
    for (std::size_t i = 0; i < permissions.size(); ++i) {
        EXPECT_EQ(permissions[i].identifier, expected[i].identifier);
        EXPECT_FALSE(permissions[i].description.has_value());
        EXPECT_EQ(permissions[i].allow, expected[i].allow) << expected[i].identifier;
        EXPECT_EQ(permissions[i].deny, expected[i].deny) << expected[i].identifier;
        EXPECT_FALSE(permissions[i].scope.has_value());
        EXPECT_FALSE(permissions[i].platforms.has_value());
    }
}

TEST(PermissionIdentifier, WritesEveryUnderscoreAsAHyphen) {
    EXPECT_EQ(permission_identifier(PermissionKind::Allow, "report_blocked"),
              "allow-report-blocked");
    // Two underscores show that the replacement does not stop at the first one.
    EXPECT_EQ(permission_identifier(PermissionKind::Deny, "a_b_c"), "deny-a-b-c");
    EXPECT_EQ(permission_identifier(PermissionKind::Allow, "briefing"), "allow-briefing");
}

// Both capabilities apply to the window labelled "exam" and differ in which pages they cover. The
// first is for remote pages only and the second for local pages only, so neither kind of page
// gains the other's commands. Just request_exit is in both lists.
TEST(PageCapabilities, GrantTheExamPagesAndThenTheBundledPages) {
    const auto capabilities = page_capabilities({"https://exams.kestrova.example"});
    ASSERT_EQ(capabilities.size(), 2u);
    const PageCapability& exam = capabilities[0];
    EXPECT_EQ(exam.identifier, "exam-pages");
    EXPECT_EQ(exam.description, "");
    EXPECT_THAT(exam.windows, ElementsAre("exam"));
    EXPECT_THAT(exam.webviews, IsEmpty());
    EXPECT_FALSE(exam.local);
    ASSERT_TRUE(exam.remote.has_value());
    EXPECT_THAT(*exam.remote, ElementsAre("https://exams.kestrova.example/*"));
    EXPECT_THAT(exam.permissions, ElementsAre("allow-request-exit", "allow-report-blocked",
                                              "core:webview:allow-set-webview-zoom"));
    EXPECT_FALSE(exam.platforms.has_value());

    const PageCapability& bundled = capabilities[1];
    EXPECT_EQ(bundled.identifier, "bundled-pages");
    EXPECT_EQ(bundled.description, "");
    EXPECT_THAT(bundled.windows, ElementsAre("exam"));
    EXPECT_THAT(bundled.webviews, IsEmpty());
    EXPECT_TRUE(bundled.local);
    EXPECT_FALSE(bundled.remote.has_value());
    EXPECT_THAT(bundled.permissions, ElementsAre("allow-request-exit", "allow-briefing",
                                                 "allow-start-sitting", "allow-try-again"));
    EXPECT_FALSE(bundled.platforms.has_value());
}

TEST(PageCapabilities, GiveOnePatternPerFrontendOriginInOrderAndNoneWithoutHosts) {
    EXPECT_THAT(*page_capabilities({"https://a.example", "http://127.0.0.1:8443"})[0].remote,
                ElementsAre("https://a.example/*", "http://127.0.0.1:8443/*"));
    EXPECT_FALSE(page_capabilities({})[0].remote.has_value());
}

TEST(CreateContext, BuildsThePackage) {
    const PackageContext context = create_context();
    EXPECT_EQ(context.config.frontend_dist, "ui");
    EXPECT_THAT(context.config.icon_files,
                ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"));
    EXPECT_EQ(context.package_info.name, "Kestrova Lockway");
    EXPECT_EQ(context.package_info.version, "1.0.2");
    EXPECT_THAT(context.package_info.authors, IsEmpty());
    EXPECT_EQ(context.package_info.package_name, "orlu-app");
    const auto& sets = context.permissions.sets();
    // There must be exactly one set, under the app's own key, before begin() is dereferenced
    // below.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets.begin()->first, framework::PermissionTable::APP_KEY);
    EXPECT_EQ(sets.begin()->second.size(), 10u);
    ASSERT_NE(context.pages, nullptr);
    EXPECT_EQ(context.pages->paths().size(), 5u);
}

} // namespace
} // namespace orlu::app
