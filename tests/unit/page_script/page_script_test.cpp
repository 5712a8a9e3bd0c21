/*
 * Checks how page settings become JSON and how that JSON is put into the page script's template.
 * Settings are made from a Config, an optional banner and an optional refusal, and the tests
 * compare the exact text, so key order and spacing are part of what is fixed.
 */
#include <gtest/gtest.h>
#include <orlu/app/page_script.hpp>
#include <string>

namespace {

using orlu::app::DevelopmentBanner;
using orlu::app::PageSettings;
using orlu::app::Refusal;

// The first host shapes the start address and the origins; the second appears nowhere in the
// expected JSON.
orlu::Config test_config() {
    return orlu::config_for("exams.kestrova.example", "api.example");
}

// The absent banner and refusal are still written, as null, so the set of keys stays the same.
TEST(PageSettingsJson, WritesTheDefaultSettingsCompactlyWithTheKeysInOrder) {
    const std::string json =
        orlu::app::page_settings_json(orlu::app::page_settings(test_config(), {}, {}));
    EXPECT_EQ(json,
              "{\"version\":\"1.0.2\",\"platform\":\"windows\","
              "\"startUrl\":\"https://exams.kestrova.example/certifications/\","
              "\"frontendOrigins\":[\"https://exams.kestrova.example\"],"
              "\"examPaths\":[\"/certifications\",\"/login\",\"/forgot-password\","
              "\"/oauth/callback\",\"/select-organization\",\"/change-password\"],"
              "\"leaveShortcutInPage\":true,"
              "\"leaveButtonOrigins\":[\"https://exams.kestrova.example\",\"orlu://localhost\","
              "\"http://orlu.localhost\"],"
              "\"bundledOrigins\":[\"orlu://localhost\",\"http://orlu.localhost\"],"
              "\"developmentBanner\":null,\"refusal\":null}");
    EXPECT_EQ(json.find_first_of(" \n\r\t"), std::string::npos);
}

TEST(PageSettingsJson, WritesTheBannerAndTheRefusalByName) {
    const struct {
        Refusal refusal;
        const char* name;
    } cases[] = {{Refusal::VirtualMachine, "\"refusal\":\"virtual-machine\"}"},
                 {Refusal::RemoteSession, "\"refusal\":\"remote-session\"}"},
                 {Refusal::Outdated, "\"refusal\":\"outdated\"}"}};
    for (const auto& c : cases) {
        const std::string json = orlu::app::page_settings_json(orlu::app::page_settings(
            test_config(), DevelopmentBanner{.text = "staging", .not_production = true},
            c.refusal));
        // The banner and the refusal are the last two keys, so comparing the end of the text is
        // enough.
        EXPECT_TRUE(json.ends_with(
            std::string("\"developmentBanner\":{\"text\":\"staging\",\"notProduction\":true},") +
            c.name))
            << json;
    }
}

// Quotes, backslashes and control characters below 0x20 are escaped, with short forms where JSON
// has them. The slash, 0x7f and non-ASCII text pass through unchanged.
TEST(PageSettingsJson, EscapesStringsAsJsonRequiresAndNoFurther) {
    PageSettings settings;
    settings.platform.reset();
    // The zero byte is added as a counted string, because a plain literal would be cut off at it.
    settings.version = std::string("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f") + "é✓" + std::string(1, '\0');
    const std::string json = orlu::app::page_settings_json(settings);
    EXPECT_TRUE(json.starts_with("{\"version\":\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f"
                                 "é✓\\u0000\",\"platform\":null,"))
        << json;
}

TEST(PageScript, ReplacesTheMarkerInTheTemplateWithTheSettings) {
    const std::string_view source = orlu::app::page_script_template();
    // Equal first and last positions mean at most one marker; the next check rules out none.
    ASSERT_EQ(source.find(orlu::app::PAGE_SETTINGS_MARKER),
              source.rfind(orlu::app::PAGE_SETTINGS_MARKER));
    EXPECT_NE(source.find("})(__ORLU_SETTINGS__);"), std::string_view::npos);

    const PageSettings settings = orlu::app::page_settings(test_config(), {}, {});
    const std::string rendered = orlu::app::page_script(settings);
    const std::string json = orlu::app::page_settings_json(settings);
    EXPECT_EQ(rendered.find(orlu::app::PAGE_SETTINGS_MARKER), std::string::npos);
    // The length shows that nothing but the marker was exchanged for the JSON.
    EXPECT_EQ(rendered.size(),
              source.size() - orlu::app::PAGE_SETTINGS_MARKER.size() + json.size());
    EXPECT_NE(rendered.find("})(" + json + ");"), std::string::npos);
    EXPECT_TRUE(rendered.starts_with(source.substr(0, source.find("__ORLU"))));
}

} // namespace
