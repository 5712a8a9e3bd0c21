/*
 * Keeps the lockdown report up to date and writes it out as debug text and as JSON. A report
 * starts with every measure unsupported, update_measure then records each attempt, and a measure
 * that stops working leaves an event in the caller's pending list. Both written forms read the
 * same report, but the debug form shows the entries it holds while the JSON form always walks
 * ALL_MEASURES.
 */
#include "orlu/core/lockdown.hpp"

#include "orlu/core/text.hpp"

#include <array>
#include <fmt/format.h>

namespace orlu {

namespace {

struct MeasureWords {
    std::string_view word;
    std::string_view name;
};

// The rows follow the order of the Measure enumeration, because words() uses the enumerator's
// value as the index.
constexpr std::array<MeasureWords, 9> MEASURE_WORDS = {{
    {"capture_exclusion", "CaptureExclusion"},
    {"foreground_enforcement", "ForegroundEnforcement"},
    {"shortcut_interception", "ShortcutInterception"},
    {"process_monitor", "ProcessMonitor"},
    {"presentation_options", "PresentationOptions"},
    {"clipboard_cleared", "ClipboardCleared"},
    {"display_cover", "DisplayCover"},
    {"assessment_mode", "AssessmentMode"},
    {"assistants_off", "AssistantsOff"},
}};

const MeasureWords& words(Measure measure) noexcept {
    const auto index = static_cast<std::size_t>(measure);
    // A value outside the enumeration is clamped to the last row instead of reading past the
    // table: 200 becomes index 8, "AssistantsOff".
    return MEASURE_WORDS[index < MEASURE_WORDS.size() ? index : MEASURE_WORDS.size() - 1];
}

void append_debug(std::string& out, const Outcome& outcome) {
    switch (outcome.kind()) {
    case Outcome::Kind::Applied:
        out.append("Applied");
        break;
    case Outcome::Kind::Unsupported:
        out.append("Unsupported");
        break;
    case Outcome::Kind::Failed:
        out.append("Failed { reason: ");
        text::append_debug_quoted(out, outcome.reason());
        out.append(" }");
        break;
    }
}

// Three states are kept apart: "None" means that the signal is not known, which is different from
// a known false. The JSON form writes null for the same reason.
void append_debug(std::string& out, const std::optional<bool>& value) {
    if (!value)
        out.append("None");
    else
        out.append(*value ? "Some(true)" : "Some(false)");
}

void append_debug(std::string& out, const Signals& signals) {
    out.append("Signals { hypervisor_present: ");
    append_debug(out, signals.hypervisor_present);
    out.append(", virtual_machine: ");
    append_debug(out, signals.virtual_machine);
    out.append(", remote_session: ");
    append_debug(out, signals.remote_session);
    fmt::format_to(std::back_inserter(out),
                   ", display_count: {}, display_mirrored: ", signals.display_count);
    append_debug(out, signals.display_mirrored);
    out.append(" }");
}

void append_json(std::string& out, const std::optional<bool>& value) {
    if (!value)
        out.append("null");
    else
        out.append(*value ? "true" : "false");
}

} // namespace

std::string_view json_word(Measure measure) noexcept {
    return words(measure).word;
}
std::string_view variant_name(Measure measure) noexcept {
    return words(measure).name;
}

// Fills in all measures up front, so those that nobody attempts still appear as unsupported.
LockdownReport fresh_report() {
    LockdownReport report;
    for (const Measure measure : ALL_MEASURES)
        report.measures.emplace(measure, Outcome::unsupported());
    return report;
}

// Records the result of one attempt and reports a loss only on the change from applied to failed.
// Success, failure "a", failure "b" adds one MeasureLost with reason "a"; the second failure only
// replaces the stored reason with "b". After another success, the next failure is a new loss and
// adds another event.
void update_measure(LockdownReport& report, Measure measure, const Result<void>& result,
                    std::vector<IntegrityEvent>& pending) {
    // A measure missing from the report is entered as unsupported, so a first attempt that fails
    // is not taken for a loss.
    auto [entry, inserted] = report.measures.try_emplace(measure, Outcome::unsupported());
    (void)inserted;
    if (result.has_value()) {
        entry->second = Outcome::applied();
        return;
    }
    const std::string& reason = result.error().text;
    // This has to look at the old outcome before the assignment below overwrites it.
    if (entry->second.is_applied())
        pending.emplace_back(event::MeasureLost{.measure = measure, .reason = reason});
    entry->second = Outcome::failed(reason);
}

// A report without an entry for the cover counts as not applied.
bool display_cover_applied(const LockdownReport& report) noexcept {
    const auto entry = report.measures.find(Measure::DisplayCover);
    return entry != report.measures.end() && entry->second.is_applied();
}

std::string debug_form(Measure measure) {
    return std::string(variant_name(measure));
}

std::string debug_form(const Outcome& outcome) {
    std::string out;
    append_debug(out, outcome);
    return out;
}

std::string debug_form(const Signals& signals) {
    std::string out;
    append_debug(out, signals);
    return out;
}

// Entries come in the iteration order of the report's own container, and one that is absent is not
// written, unlike in report_json.
std::string debug_form(const LockdownReport& report) {
    std::string out = "LockdownReport { measures: {";
    bool first = true;
    for (const auto& [measure, outcome] : report.measures) {
        if (!first)
            out.append(", ");
        first = false;
        out.append(variant_name(measure));
        out.append(": ");
        append_debug(out, outcome);
    }
    out.append("}, signals: ");
    append_debug(out, report.signals);
    out.append(" }");
    return out;
}

// Builds the JSON by hand, so the keys keep a fixed order: the measures in the order of
// ALL_MEASURES, then the signals. A measure reads like "clipboard_cleared":{"status":"applied"},
// and only a failed one has a reason.
std::string report_json(const LockdownReport& report) {
    std::string out = R"({"measures":{)";
    bool first = true;
    // Every measure is written, also one a hand-built report lacks: the form always lists nine.
    for (const Measure measure : ALL_MEASURES) {
        if (!first)
            out.push_back(',');
        first = false;
        out.push_back('"');
        out.append(json_word(measure));
        out.append(R"(":)");
        const auto entry = report.measures.find(measure);
        const Outcome outcome =
            entry == report.measures.end() ? Outcome::unsupported() : entry->second;
        switch (outcome.kind()) {
        case Outcome::Kind::Applied:
            out.append(R"({"status":"applied"})");
            break;
        case Outcome::Kind::Unsupported:
            out.append(R"({"status":"unsupported"})");
            break;
        case Outcome::Kind::Failed:
            out.append(R"({"status":"failed","reason":)");
            // The reason is free text, so it goes through the JSON quoting; the words around it
            // are fixed and need no escaping.
            text::append_json_quoted(out, outcome.reason());
            out.push_back('}');
            break;
        }
    }
    const Signals& signals = report.signals;
    out.append(R"(},"signals":{"hypervisor_present":)");
    append_json(out, signals.hypervisor_present);
    out.append(R"(,"virtual_machine":)");
    append_json(out, signals.virtual_machine);
    out.append(R"(,"remote_session":)");
    append_json(out, signals.remote_session);
    fmt::format_to(std::back_inserter(out), R"(,"display_count":{},"display_mirrored":)",
                   signals.display_count);
    append_json(out, signals.display_mirrored);
    // Closes the signals object and then the report itself.
    out.append("}}");
    return out;
}

} // namespace orlu
