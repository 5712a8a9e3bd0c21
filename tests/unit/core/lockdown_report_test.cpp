#include "orlu/core/lockdown.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orlu;

namespace {

constexpr const char* FRESH_DEBUG =
    "LockdownReport { measures: {CaptureExclusion: Unsupported, ForegroundEnforcement: "
    "Unsupported, ShortcutInterception: Unsupported, ProcessMonitor: Unsupported, "
    "PresentationOptions: Unsupported, ClipboardCleared: Unsupported, DisplayCover: Unsupported, "
    "AssessmentMode: Unsupported, AssistantsOff: Unsupported}, signals: Signals { "
    "hypervisor_present: None, virtual_machine: None, remote_session: None, display_count: 0, "
    "display_mirrored: None } }";

constexpr const char* FRESH_JSON =
    R"({"measures":{"capture_exclusion":{"status":"unsupported"},)"
    R"("foreground_enforcement":{"status":"unsupported"},)"
    R"("shortcut_interception":{"status":"unsupported"},)"
    R"("process_monitor":{"status":"unsupported"},"presentation_options":{"status":"unsupported"},)"
    R"("clipboard_cleared":{"status":"unsupported"},"display_cover":{"status":"unsupported"},)"
    R"("assessment_mode":{"status":"unsupported"},"assistants_off":{"status":"unsupported"}},)"
    R"("signals":{"hypervisor_present":null,"virtual_machine":null,"remote_session":null,)"
    R"("display_count":0,"display_mirrored":null}})";

// The report of a Windows machine where only the foreground could not be taken.
LockdownReport one_failure() {
    LockdownReport report = fresh_report();
    for (const Measure measure : WINDOWS_MEASURES)
        report.measures.at(measure) = Outcome::applied();
    report.measures.at(Measure::ForegroundEnforcement) =
        Outcome::failed("Windows refused to give the exam window the foreground");
    report.signals = Signals{.hypervisor_present = false,
                             .virtual_machine = false,
                             .remote_session = false,
                             .display_count = 1,
                             .display_mirrored = false};
    return report;
}

TEST(Measures, KeepTheirOrderWordsAndNames) {
    const char* words[] = {"capture_exclusion", "foreground_enforcement", "shortcut_interception",
                           "process_monitor",   "presentation_options",   "clipboard_cleared",
                           "display_cover",     "assessment_mode",        "assistants_off"};
    const char* names[] = {"CaptureExclusion", "ForegroundEnforcement", "ShortcutInterception",
                           "ProcessMonitor",   "PresentationOptions",   "ClipboardCleared",
                           "DisplayCover",     "AssessmentMode",        "AssistantsOff"};
    for (std::size_t i = 0; i < ALL_MEASURES.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(ALL_MEASURES[i]), i);
        EXPECT_EQ(json_word(ALL_MEASURES[i]), words[i]);
        EXPECT_EQ(variant_name(ALL_MEASURES[i]), names[i]);
        EXPECT_EQ(debug_form(ALL_MEASURES[i]), names[i]);
    }
}

TEST(Measures, ThatWindowsAppliesAreSixInOrder) {
    EXPECT_EQ(WINDOWS_MEASURES,
              (std::array<Measure, 6>{Measure::CaptureExclusion, Measure::ForegroundEnforcement,
                                      Measure::ShortcutInterception, Measure::ProcessMonitor,
                                      Measure::ClipboardCleared, Measure::DisplayCover}));
}

TEST(FreshReport, HoldsAllNineUnsupportedAndNoSignals) {
    const LockdownReport report = fresh_report();
    ASSERT_EQ(report.measures.size(), 9u);
    for (const Measure measure : ALL_MEASURES)
        EXPECT_TRUE(report.measures.at(measure).is_unsupported());
    EXPECT_EQ(report.signals, Signals{});
    EXPECT_EQ(debug_form(report), FRESH_DEBUG);
    EXPECT_EQ(report_json(report), FRESH_JSON);
}

TEST(ReportForms, MatchTheExampleWithOneFailureToTheByte) {
    EXPECT_EQ(
        debug_form(one_failure()),
        "LockdownReport { measures: {CaptureExclusion: Applied, ForegroundEnforcement: Failed { "
        "reason: \"Windows refused to give the exam window the foreground\" }, "
        "ShortcutInterception: Applied, ProcessMonitor: Applied, PresentationOptions: Unsupported, "
        "ClipboardCleared: Applied, DisplayCover: Applied, AssessmentMode: Unsupported, "
        "AssistantsOff: Unsupported}, signals: Signals { hypervisor_present: Some(false), "
        "virtual_machine: Some(false), remote_session: Some(false), display_count: 1, "
        "display_mirrored: Some(false) } }");
    EXPECT_EQ(
        report_json(one_failure()),
        R"({"measures":{"capture_exclusion":{"status":"applied"},)"
        R"("foreground_enforcement":{"status":"failed","reason":"Windows refused to give the exam window the foreground"},)"
        R"("shortcut_interception":{"status":"applied"},"process_monitor":{"status":"applied"},)"
        R"("presentation_options":{"status":"unsupported"},"clipboard_cleared":{"status":"applied"},)"
        R"("display_cover":{"status":"applied"},"assessment_mode":{"status":"unsupported"},)"
        R"("assistants_off":{"status":"unsupported"}},"signals":{"hypervisor_present":false,)"
        R"("virtual_machine":false,"remote_session":false,"display_count":1,"display_mirrored":false}})");
}

TEST(ReportForms, WriteSignalsOfEveryKind) {
    const Signals signals{.hypervisor_present = true,
                          .virtual_machine = std::nullopt,
                          .remote_session = false,
                          .display_count = 18446744073709551615u,
                          .display_mirrored = true};
    EXPECT_EQ(debug_form(signals),
              "Signals { hypervisor_present: Some(true), virtual_machine: None, remote_session: "
              "Some(false), display_count: 18446744073709551615, display_mirrored: Some(true) }");
    LockdownReport report = fresh_report();
    report.signals = signals;
    const std::string json = report_json(report);
    EXPECT_NE(json.find(R"("signals":{"hypervisor_present":true,"virtual_machine":null,)"
                        R"("remote_session":false,"display_count":18446744073709551615,)"
                        R"("display_mirrored":true}})"),
              std::string::npos)
        << json;
}

struct ReasonCase {
    const char* reason;
    const char* debug;
    const char* json;
};

TEST(ReportForms, EscapeReasonsInEachForm) {
    const ReasonCase cases[] = {
        {R"(the "exam" window)", R"(Failed { reason: "the \"exam\" window" })",
         R"({"status":"failed","reason":"the \"exam\" window"})"},
        {R"(C:\Windows\explorer.exe)", R"(Failed { reason: "C:\\Windows\\explorer.exe" })",
         R"({"status":"failed","reason":"C:\\Windows\\explorer.exe"})"},
        {"line one\nline two\r\t", R"(Failed { reason: "line one\nline two\r\t" })",
         R"({"status":"failed","reason":"line one\nline two\r\t"})"},
        {"bell\x07 escape\x1b", R"(Failed { reason: "bell\u{7} escape\u{1b}" })",
         R"({"status":"failed","reason":"bell\u0007 escape\u001b"})"},
        {"", R"(Failed { reason: "" })", R"({"status":"failed","reason":""})"},
        {"Zugriff verweigert — ошибка", R"(Failed { reason: "Zugriff verweigert — ошибка" })",
         R"({"status":"failed","reason":"Zugriff verweigert — ошибка"})"},
    };
    for (const ReasonCase& c : cases) {
        LockdownReport report = fresh_report();
        report.measures.at(Measure::ProcessMonitor) = Outcome::failed(c.reason);
        EXPECT_EQ(debug_form(report.measures.at(Measure::ProcessMonitor)), c.debug);
        EXPECT_NE(debug_form(report).find(std::string("ProcessMonitor: ") + c.debug),
                  std::string::npos);
        EXPECT_NE(report_json(report).find(std::string(R"("process_monitor":)") + c.json),
                  std::string::npos)
            << report_json(report);
    }
}

TEST(ReportForms, ListAllNineMeasuresEvenForAHandBuiltReport) {
    LockdownReport report;
    report.measures.emplace(Measure::DisplayCover, Outcome::applied());
    EXPECT_EQ(
        report_json(report),
        std::string(FRESH_JSON)
            .replace(std::string(FRESH_JSON).find(R"("display_cover":{"status":"unsupported"})"),
                     std::string(R"("display_cover":{"status":"unsupported"})").size(),
                     R"("display_cover":{"status":"applied"})"));
}

// A step of a measure's life between apply and restore: nullptr is success, a text a failure.
using Steps = std::vector<const char*>;

struct UpdateCase {
    const char* name;
    Outcome start;
    Steps steps;
    Outcome end;
    std::vector<std::string> lost; // reasons of the MeasureLost events, in order
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateMeasure : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateMeasure, ChangesTheMeasureAndReportsOnlyALoss) {
    const UpdateCase& c = GetParam();
    LockdownReport report = fresh_report();
    report.measures.at(Measure::CaptureExclusion) = c.start;
    std::vector<IntegrityEvent> pending;
    for (const char* step : c.steps) {
        const Result<void> result =
            step == nullptr ? Result<void>() : Result<void>(Error{std::string(step)});
        update_measure(report, Measure::CaptureExclusion, result, pending);
    }
    EXPECT_EQ(report.measures.at(Measure::CaptureExclusion), c.end);
    std::vector<IntegrityEvent> expected;
    for (const std::string& reason : c.lost)
        expected.emplace_back(
            event::MeasureLost{.measure = Measure::CaptureExclusion, .reason = reason});
    EXPECT_EQ(pending, expected);
    // Nothing else in the report moved.
    LockdownReport others = report;
    others.measures.at(Measure::CaptureExclusion) = Outcome::unsupported();
    EXPECT_EQ(others, fresh_report());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UpdateMeasure,
    ::testing::Values(
        UpdateCase{"AppliedFailsTwiceThenSucceeds",
                   Outcome::applied(),
                   {"first", "second", nullptr},
                   Outcome::applied(),
                   {"first"}},
        UpdateCase{"FailedAtApplyFailsAtEveryTick",
                   Outcome::failed("at apply"),
                   {"again", "again", "and again"},
                   Outcome::failed("and again"),
                   {}},
        UpdateCase{"UnsupportedFails", Outcome::unsupported(), {"no"}, Outcome::failed("no"), {}},
        UpdateCase{"FailedSucceedsSilently",
                   Outcome::failed("at apply"),
                   {nullptr},
                   Outcome::applied(),
                   {}},
        UpdateCase{"LostTwiceWithARecoveryBetween",
                   Outcome::applied(),
                   {"one", nullptr, "two", "three"},
                   Outcome::failed("three"),
                   {"one", "two"}},
        UpdateCase{"FailsAndRecoversAtTheSameTick",
                   Outcome::applied(),
                   {"blip", nullptr},
                   Outcome::applied(),
                   {"blip"}},
        UpdateCase{"AppliedKeepsSucceeding",
                   Outcome::applied(),
                   {nullptr, nullptr},
                   Outcome::applied(),
                   {}}),
    [](const ::testing::TestParamInfo<UpdateCase>& param) {
        return std::string(param.param.name);
    });

TEST(UpdateMeasure, AppendsAfterEventsAlreadyPending) {
    LockdownReport report = fresh_report();
    report.measures.at(Measure::DisplayCover) = Outcome::applied();
    std::vector<IntegrityEvent> pending = {event::InjectedInput{}};
    update_measure(report, Measure::DisplayCover, Error{"covers gone"}, pending);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1], IntegrityEvent(event::MeasureLost{.measure = Measure::DisplayCover,
                                                            .reason = "covers gone"}));
}

TEST(DisplayCoverApplied, IsYesOnlyForAnAppliedCover) {
    LockdownReport report = fresh_report();
    EXPECT_FALSE(display_cover_applied(report));
    report.measures.at(Measure::DisplayCover) = Outcome::applied();
    EXPECT_TRUE(display_cover_applied(report));
    report.measures.at(Measure::DisplayCover) = Outcome::failed("x");
    EXPECT_FALSE(display_cover_applied(report));
    report.measures.at(Measure::CaptureExclusion) = Outcome::applied();
    EXPECT_FALSE(display_cover_applied(report));
    EXPECT_FALSE(display_cover_applied(LockdownReport{}));
}

TEST(ExamWindowHandle, CarriesTheWin32HandleAsAnInteger) {
    const ExamWindowHandle handle = Win32Window{.hwnd = 0x1234};
    ASSERT_TRUE(std::holds_alternative<Win32Window>(handle));
    EXPECT_EQ(std::get<Win32Window>(handle).hwnd, 0x1234u);
    EXPECT_FALSE(std::holds_alternative<Win32Window>(ExamWindowHandle(OtherWindow{"gtk"})));
    EXPECT_EQ(REASON_NOT_WIN32, "the exam window isn't a Win32 window");
}

} // namespace
